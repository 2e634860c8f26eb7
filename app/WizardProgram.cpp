/*
 * Runs the wizard from the Qt application to the result code. Fonts, style, window rules and
 * translations are set for the whole application first; the desktop and the context come next,
 * since the form is built on them. The single-instance check stands between that set-up and the
 * form, so a second copy leaves without creating a window.
 */
#include "WizardProgram.h"

#include "components/Fonts.h"
#include "components/QtDesktop.h"
#include "components/Translations.h"
#include "components/VisibleFocusStyle.h"
#include "components/WindowRules.h"
#include "context/AppContext.h"
#include "dialogs/ProgramModules.h"
#include "platform/Environment.h"
#include "platform/NamedMutex.h"
#include "platform/ProgramLayout.h"
#include "steps/Startup.h"
#include "wizard/Form1.h"

#include <QApplication>

#include <memory>

int RunWizardProgram(int &argc, char *argv[], const QStringList &arguments, const QString &kindOverride)
{
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    // QApplication takes ownership of the style, so nothing here deletes it.
    QApplication::setStyle(new VisibleFocusStyle(QStringLiteral("Fusion")));
    InstallWindowRules(app);
    if (!InstallQtTranslations())
        qWarning("Qt's Japanese translation (qtbase_ja) is not installed: Qt's own texts stay English");
    QtDesktop desktop;
    desktop.setApplicationTitle(steps::ApplicationTitle());
    desktop.setProgressAnimation(platform::joinPath(platform::programLayout().dataFolder, QStringLiteral("progress.avi")));
    // Without a screen nobody could answer a box: boxes then go to stderr.
    desktop.setBoxesToConsole(QGuiApplication::platformName() == QStringLiteral("offscreen"));
    AppContext ctx(desktop);
    RegisterProgramModules(ctx);

    // Declared before the form and therefore destroyed after it: the mutex object lives until the
    // window is gone.
    platform::NamedMutex ownMutex;
    if (!steps::EnterSingleInstance(desktop, ownMutex))
        return 2;

    auto form = std::make_unique<TForm1>(ctx);
    if (!kindOverride.isEmpty())
        form->setKindOverride(kindOverride);
    // InitApplication runs only after FormCreate returned true; if either returns false, the event
    // loop never starts.
    if (!form->FormCreate(arguments) || !form->InitApplication()) {
        const int result = form->resultCode();
        form.reset(); // the exit notice goes out with the window
        return result;
    }
    form->show();
    // A second copy brings this window forward (an X11 window id only on X11).
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        steps::PublishMainWindow(ownMutex, std::uint32_t(form->winId()));
    app.exec();
    // The code is kept in the form, so it must be read before the reset.
    const int result = form->resultCode();
    form.reset();
    return result;
}
