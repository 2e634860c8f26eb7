/*
 * Decides whether this process may start, then readies its settings, folders and data module.
 * EnterSingleInstance asks CheckGuards first and takes the own mutex only when nothing blocks the
 * start. PublishMainWindow stores the window id with that mutex, which is where a refused second
 * copy looks it up. LoadApplicationInfo fills the settings in the context that PrepareApplication
 * then reads, so it has to run first.
 */
#include "Startup.h"

#include "config/AppInfo.h"
#include "config/FolderLayout.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "platform/CallerNotice.h"
#include "platform/DesktopServices.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"

namespace steps {

QString ApplicationTitle()
{
    return QStringLiteral("連動ﾃﾞｰﾀの作成");
}

Guard CheckGuards()
{
    using platform::NamedMutex;
    // The order sets the notice: if the source product and another copy both run, the product is
    // reported and no window is brought forward.
    if (NamedMutex::exists(QString::fromLatin1(SourceProductMutex)))
        return Guard::SourceProductRunning;
    if (NamedMutex::exists(QString::fromLatin1(SourceToolMutex)))
        return Guard::SourceToolRunning;
    if (NamedMutex::exists(QString::fromLatin1(OwnMutex)))
        return Guard::AlreadyRunning;
    return Guard::Clear;
}

QString GuardText(Guard guard)
{
    switch (guard) {
    case Guard::SourceProductRunning:
        return QStringLiteral("トルメア財務が起動しています。同時に起動することは出来ません。");
    case Guard::SourceToolRunning:
        return QStringLiteral("トルメア財務ツールが起動しています。同時に起動することは出来ません。");
    case Guard::AlreadyRunning:
        return QStringLiteral("アプリケーションは既に起動しています。");
    case Guard::Clear:
        break;
    }
    // Reached for Clear, which has no text; the result is a null string.
    return QString();
}

bool EnterSingleInstance(platform::DesktopServices &desktop, platform::NamedMutex &ownMutex)
{
    const Guard guard = CheckGuards();
    if (guard != Guard::Clear) {
        desktop.showMessage(platform::MessageKind::Information, GuardText(guard));
        // The copy that runs is the one the user wants: its window comes forward.
        if (guard == Guard::AlreadyRunning)
            if (const std::uint32_t window = PublishedMainWindow(); window != 0)
                platform::activateWindow(window);
        return false;
    }
    // CheckGuards only looks and reserves nothing, so another copy can take the mutex between the
    // check and this call. The result of create is what settles it.
    if (!ownMutex.create(QString::fromLatin1(OwnMutex))) {
        // Another copy started at the same moment and won: the same notice as above.
        if (ownMutex.heldElsewhere()) {
            desktop.showMessage(platform::MessageKind::Information, GuardText(Guard::AlreadyRunning));
            return false;
        }
        desktop.showMessage(platform::MessageKind::Error,
                            QStringLiteral("アプリケーションを起動できませんでした。\r排他制御用のファイルを作成できません。\r%1")
                                .arg(ownMutex.errorText()));
        return false;
    }
    return true;
}

void PublishMainWindow(platform::NamedMutex &ownMutex, std::uint32_t window)
{
    ownMutex.publish(QByteArrayLiteral("window=") + QByteArray::number(window) + '\n');
}

std::uint32_t PublishedMainWindow()
{
    const QByteArray text = platform::NamedMutex::published(QString::fromLatin1(OwnMutex)).trimmed();
    if (!text.startsWith("window="))
        return 0;
    bool ok = false;
    // Skips the 7 characters of "window=": "window=4194311" gives 4194311. An empty, non-numeric
    // or too large value clears ok and ends as 0, the same as no window.
    const uint window = text.mid(7).toUInt(&ok);
    return ok ? window : 0;
}

bool LoadApplicationInfo(AppContext &ctx, const QString &programFilePath)
{
    TAppInfoRec &rec = ctx.appInfo();
    const int result = ReadAppInfo(programFilePath, rec);
    // Only 1 counts as success; 0, -1 and any other result differ just in the text shown.
    if (result != 1) {
        QString text;
        if (result == 0)
            text = QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。");
        else if (result == -1)
            text = QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\rアプリケーションを強制終了します。");
        else
            text = QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\rアプリケーションを強制終了します。");
        ctx.desktop().showMessage(platform::MessageKind::Error, text);
        return false;
    }
    // Other OEM values leave EditionFlag as it was.
    if (rec.OEM == QStringLiteral("MerulaData"))
        ctx.settings().EditionFlag = 1;
    ApplyAppInfo(rec, ctx.settings());
    return true;
}

bool PrepareApplication(AppContext &ctx, QString &errorText)
{
    // Set before the try so that a plain std::exception still leaves a text to show. It is filled
    // on success too, so callers must go by the return value.
    errorText = QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。").arg(DisplayNameOf(ctx.settings()));
    try {
        // If this throws, the data module is not created.
        PrepareFolders(ctx.settings());
        ctx.createDataModule();
        return true;
    } catch (const EStartupError &e) {
        errorText = e.text();
    } catch (const std::exception &) {
        // The generic text stands.
    }
    return false;
}

} // namespace steps
