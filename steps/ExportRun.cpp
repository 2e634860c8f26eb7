#include "ExportRun.h"

#include "export/XmlSaveDoc.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

#include <QFileInfo>

namespace startup {

QString ResolveExportPath(const QString &exportFile, const QString &documentsFolder)
{
    if (exportFile.contains(u'/'))
        return exportFile;
    return platform::joinPath(documentsFolder, exportFile);
}

int CreateExportFile(TComDataExport &exporter, const QString &documentsFolder,
                     const std::function<void()> &stopAnimation)
{
    const QString path = ResolveExportPath(exporter.ExportFile, documentsFolder);
    try {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString(), path);
        exporter.SetSystemNode(doc);
        exporter.SetBasicNode(doc);
        exporter.MakeData(doc);
        doc.SaveToFile(path);
        return ExportCreated;
    } catch (const EDataExportError &e) {
        if (stopAnimation)
            stopAnimation();
        const QString text = e.Message() + u'\r' + e.Place() + u'\r';
        if (e.Code() == 16 || e.Code() == 6) {
            platform::showMessage(platform::MessageKind::Information, text);
            return ExportStopped;
        }
        platform::showMessage(platform::MessageKind::Error, text);
        return ExportFailed;
    }
}

} // namespace startup
