// rdrendo: the linkage wizard. The exit status is the result reported to a caller:
// 0 intermediate file created, 1 cancelled, 2 failed.

#include "steps/Startup.h"
#include "components/Fonts.h"
#include "datastore/DesktopServices.h"
#include "components/QtMessageService.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"
#include "wizard/Form1.h"

#include <QApplication>

#include <memory>

namespace {

// The hourglass of the data module and the module launcher, on Qt's override cursor.
class QtBusyCursor : public datastore::BusyCursorService {
public:
    bool isBusy() const override { return m_busy; }
    void setBusy(bool busy) override
    {
        if (busy == m_busy)
            return;
        m_busy = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

private:
    bool m_busy = false;
};

} // namespace

int main(int argc, char *argv[])
{
    // The caller protocol counts the arguments as given, before Qt looks at them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QApplication app(argc, argv);
    InstallFontSubstitutions();
    QtBusyCursor busyCursor;
    datastore::setBusyCursorService(&busyCursor);
    // Without a screen nobody could answer a box: messages then go to stderr.
    QtMessageService messages;
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        platform::setMessageService(&messages);

    platform::NamedMutex ownMutex;
    if (!startup::EnterSingleInstance(ownMutex))
        return 2;
    QApplication::setApplicationDisplayName(startup::ApplicationTitle());

    auto form = std::make_unique<TForm1>();
    if (!form->FormCreate(arguments) || !form->InitApplication()) {
        const int result = form->ResultCode;
        form.reset(); // the exit notice goes out with the window
        return result;
    }
    QApplication::restoreOverrideCursor();
    form->show();
    app.exec();
    const int result = form->ResultCode;
    form.reset();
    return result;
}
