#pragma once
// The finishing run shared by the wizard and the command line: build the intermediate
// document (SYSTEM, BASIC, DATA) and save it, all or nothing.

#include "export/ComDataExport.h"

#include <functional>

namespace startup {

enum ExportFileResult { ExportCreated = 1, ExportStopped = 3, ExportFailed = 4 };

/// The path the document is saved to: ExportFile, or, when it names no folder, the
/// file of that name in documentsFolder (where the summary says it goes).
QString ResolveExportPath(const QString &exportFile, const QString &documentsFolder);

/// Writes the document and saves it. An export error shows its box (information for
/// codes 16 and 6, error otherwise) after stopAnimation ran, and no file is written.
int CreateExportFile(TComDataExport &exporter, const QString &documentsFolder,
                     const std::function<void()> &stopAnimation = {});

} // namespace startup
