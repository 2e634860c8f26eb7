#pragma once
// An X server of the test's own (Xvfb) on a free display number, for running the
// wizard program on a real display.

#include <QProcess>
#include <QString>

// An Xvfb of our own on a free display number.
class Xvfb {
public:
    Xvfb()
    {
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1024x768x24")});
        if (m_process.waitForStarted(5000) && m_process.waitForReadyRead(10000))
            m_display = QStringLiteral(":") + QString::fromLatin1(m_process.readLine()).trimmed();
    }
    ~Xvfb()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    const QString &display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

