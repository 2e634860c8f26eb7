#include "ExporterStart.h"

#include "config/AppInfo.h"
#include "export/MojiBunkatu.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

namespace startup {

std::unique_ptr<THojinZeiGenkaDataExport> CreateExporter(const TCallerArgs &caller)
{
    auto exporter = std::make_unique<THojinZeiGenkaDataExport>(platform::programFilePath(), caller.CallerFilePath,
                                                               caller.CallerNumber);
    if (exporter->TargetName.isEmpty()) {
        platform::showMessage(platform::MessageKind::Error,
                              QStringLiteral("起動情報の初期化に失敗しました。アプリケーションを強制終了します。"));
        return nullptr;
    }
    return exporter;
}

QString UnsupportedVersionText(const TComDataExport &exporter)
{
    return QStringLiteral("このアプリケーションはインストールされている「") + AppInfo().AppTitle +
           QStringLiteral("」のバージョンに対応していません。") + u'\r' + QStringLiteral("バージョン:") +
           exporter.RequiredVer + QStringLiteral("以降をインストールしてください。") + u'\r' + u'\r' +
           QStringLiteral("アプリケーションを強制終了します。");
}

bool CheckSourceVersion(const TComDataExport &exporter)
{
    if (IsVersionSupported(exporter.ProgramVer, exporter.RequiredVer))
        return true;
    platform::showMessage(platform::MessageKind::Error, UnsupportedVersionText(exporter));
    return false;
}

} // namespace startup
