#include "HeadlessStart.h"

#include "steps/ExporterStart.h"
#include "steps/Startup.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

namespace cli {

std::unique_ptr<THojinZeiGenkaDataExport> StartHeadless(platform::NamedMutex &ownMutex)
{
    if (!startup::EnterSingleInstance(ownMutex) || !startup::LoadApplicationInfo(platform::programFilePath()))
        return nullptr;
    auto exporter = startup::CreateExporter(TCallerArgs{});
    if (!exporter || !startup::CheckSourceVersion(*exporter))
        return nullptr;
    QString errorText;
    if (!startup::PrepareApplication(errorText)) {
        platform::showMessage(platform::MessageKind::Error, errorText);
        return nullptr;
    }
    return exporter;
}

} // namespace cli
