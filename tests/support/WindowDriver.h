#pragma once
// Drives the wizard program's windows on a display of the test's own as a person does:
// xdotool's XTEST input for the keyboard, window titles to find the windows. The
// environment env carries the display; the programs the test starts take it too.

#include "Xvfb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

namespace windowtest {

class WindowDriver {
public:
    /// env with the display of xvfb and Qt on X.
    static QProcessEnvironment onDisplay(QProcessEnvironment env, const Xvfb &xvfb)
    {
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // One xdotool command on the test's display; its output, or nothing after 15 s.
    QString xdotool(const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), arguments);
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "xdotool " << arguments.join(u' ').toStdString() << " did not finish";
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The newest visible window whose title matches, after waiting for one to appear.
    QString window(const QString &title)
    {
        const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), title})
                                    .split(u'\n', Qt::SkipEmptyParts);
        return ids.isEmpty() ? QString() : ids.back();
    }

    bool isVisible(const QString &title)
    {
        return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title}).isEmpty();
    }

    // Waits until a visible window's title matches; false when none came in time.
    bool waitVisible(const QString &title, int milliseconds = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            if (isVisible(title))
                return true;
            QThread::msleep(200);
        }
        return false;
    }

    // Waits until no visible window's title matches; a failure when one stays (unless
    // the caller only waits a while).
    void waitGone(const QString &title, int milliseconds = 15000, bool mustGo = true)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            if (!isVisible(title))
                return;
            QThread::msleep(200);
        }
        if (mustGo)
            ADD_FAILURE() << "a window " << title.toStdString() << " stayed";
    }

    void focus(const QString &id)
    {
        ASSERT_FALSE(id.isEmpty());
        QThread::msleep(700); // a window just mapped sets its own focus widget first
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        QThread::msleep(300); // the toolkit takes the focus in
    }
    void type(const QString &text) { xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}); }
    void key(const QString &keys)
    {
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")}
                + keys.split(u' ', Qt::SkipEmptyParts));
        QThread::msleep(300);
    }

    // Logs the operator on with the password and presses page 2's data selection
    // button; the main window.
    QString logOnAndOpenTheSelection(const QString &password, const QString &operatorCode = QStringLiteral("10"))
    {
        focus(window(QStringLiteral("^ログイン$"))); // its own title, nothing appended
        type(operatorCode);
        key(QStringLiteral("Tab"));
        type(password);
        // One Return logs on; a second one would reach the main window's Next. The
        // Return is pressed again only while the logon window is still there.
        for (int tries = 0; tries < 3 && isVisible(QStringLiteral("^ログイン$")); ++tries) {
            key(QStringLiteral("Return"));
            waitGone(QStringLiteral("^ログイン"), 3000, false);
        }
        waitGone(QStringLiteral("^ログイン"));
        QThread::msleep(500); // the operator's settings load after the logon

        // Page 1, then the data selection button of page 2.
        const QString main = window(QStringLiteral("減価償却）$")); // the only window with this title now
        focus(main);
        key(QStringLiteral("alt+n"));
        key(QStringLiteral("space"));
        return main;
    }

    // Answers every window of the wizard but main with answer until the wizard ends;
    // false (the wizard killed, its errors in wizardErrors) when it still runs after 30 s.
    bool answerUntilItEnds(QProcess &wizard, const QString &main, const QString &answer)
    {
        QElapsedTimer clock;
        clock.start();
        while (wizard.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
            const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                             QStringLiteral("減価償却）$")})
                                        .split(u'\n', Qt::SkipEmptyParts);
            for (const QString &id : ids) {
                if (id != main) {
                    focus(id);
                    key(answer);
                }
            }
            wizard.waitForFinished(1000);
        }
        if (wizard.state() == QProcess::NotRunning)
            return true;
        wizard.kill();
        wizard.waitForFinished();
        wizardErrors = wizard.readAllStandardError().toStdString();
        return false;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::string wizardErrors; // of a wizard answerUntilItEnds had to kill
};

} // namespace windowtest
