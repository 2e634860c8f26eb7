/*
 * Builds the export object from the caller's file path and number, and turns away an installed
 * product that is too old. Both steps show their own box and report a refusal only through the
 * return value, a null pointer or false, so ending the application is left to the caller.
 */
#include "ExporterStart.h"

#include "config/AppInfo.h"
#include "context/AppContext.h"
#include "platform/DesktopServices.h"
#include "export/MojiBunkatu.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

namespace steps {

std::unique_ptr<THojinZeiGenkaDataExport> CreateExporter(AppContext &ctx, const TCallerArgs &caller)
{
    auto exporter = std::make_unique<THojinZeiGenkaDataExport>(ctx.appInfo(), platform::programFilePath(),
                                                               caller.CallerFilePath, caller.CallerNumber);
    // An empty target name after construction is the one sign of a failed start tested here; on
    // return the unique_ptr destroys the object.
    if (exporter->TargetName.isEmpty()) {
        ctx.desktop().showMessage(platform::MessageKind::Error,
                              QStringLiteral("起動情報の初期化に失敗しました。アプリケーションを強制終了します。"));
        return nullptr;
    }
    return exporter;
}

QString UnsupportedVersionText(const TAppInfoRec &info, const TComDataExport &exporter)
{
    return QStringLiteral("このアプリケーションはインストールされている「") + info.AppTitle +
           QStringLiteral("」のバージョンに対応していません。") + u'\r' + QStringLiteral("バージョン:") +
           exporter.RequiredVer + QStringLiteral("以降をインストールしてください。") + u'\r' + u'\r' +
           QStringLiteral("アプリケーションを強制終了します。");
}

bool CheckSourceVersion(AppContext &ctx, const TComDataExport &exporter)
{
    // The same RequiredVer goes into the box text, so the text names the limit that was applied.
    if (IsVersionSupported(exporter.ProgramVer, exporter.RequiredVer))
        return true;
    ctx.desktop().showMessage(platform::MessageKind::Error, UnsupportedVersionText(ctx.appInfo(), exporter));
    return false;
}

} // namespace steps
