/*
 * Chains the start-up steps so that the first failure ends the chain with a null pointer; on
 * success the caller owns the export object.
 */
#include "HeadlessStart.h"

#include "context/AppContext.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "steps/ExporterStart.h"
#include "steps/Startup.h"

namespace cli {

std::unique_ptr<THojinZeiGenkaDataExport> StartHeadless(AppContext &ctx, platform::NamedMutex &ownMutex)
{
    // The application information is loaded only after the single-instance entry succeeded, since
    // || stops at the first refusal.
    if (!steps::EnterSingleInstance(ctx.desktop(), ownMutex)
        || !steps::LoadApplicationInfo(ctx, platform::programFilePath()))
        return nullptr;
    auto exporter = steps::CreateExporter(ctx, TCallerArgs{});
    if (!exporter || !steps::CheckSourceVersion(ctx, *exporter))
        return nullptr;
    QString errorText;
    if (!steps::PrepareApplication(ctx, errorText)) {
        ctx.desktop().showMessage(platform::MessageKind::Error, errorText);
        return nullptr;
    }
    return exporter;
}

} // namespace cli
