#pragma once
// The finishing run, one for the wizard's Finish and for rdrendo-cli export: build the
// intermediate document (SYSTEM, BASIC, DATA) from the open data set and save it to
// the export object's ExportPath, all or nothing, with progress shown; then give the
// settings memo back to the company data.

#include "export/ComDataExport.h"

#include <functional>

class AppContext;
struct TConnectionDef;
namespace platform {
class DesktopServices;
}

namespace steps {

enum class ExportOutcome {
    Created, ///< the file was written
    Stopped, ///< nothing to export (no assets, or a notice): the notice was shown
    Failed,  ///< the run failed: the reason was shown, no file was written
};

/// Why path must not receive the intermediate file, or an empty text when it may: an
/// existing target that is not a regular file (a device, a FIFO, a folder), a folder
/// that does not exist or that this user cannot write to, an existing
/// Firebird database, or a target inside a data folder of the installation (the system
/// data folder, which holds the system database and the data sets, or dataFolder, the
/// open data set's folder). Symbolic links are followed, as the save follows them.
QString ExportTargetRefusal(const TConnectionDef &def, const QString &dataFolder, const QString &path);

/// Writes the document and saves it to exporter.ExportPath. An export error shows its
/// box (information for a notice code, IsNoticeCode; error otherwise); any other failure shows
/// "中間ファイルの作成に失敗しました。" with its reason. A target that
/// ExportTargetRefusal refuses is not written: its reason is shown and the run fails; so
/// is nothing written for a data set whose fiscal period (PeriodFrom, PeriodTo) is unset.
/// An interrupt (platform/Interrupt.h) stops the run at its next row: the file is not
/// written, the memo still goes back, and platform::EInterrupted reaches the caller. dataFolder is the open data
/// set's folder (the file may not go into it). kind decides whether the settings memo goes back to the company
/// data after the run.
ExportOutcome RunExport(AppContext &ctx, TComDataExport &exporter, const QString &dataFolder, const QString &kind);

/// The document part of the run: SYSTEM, BASIC and the exporter's DATA (from the data
/// source the exporter was given) written to exporter.ExportPath, all or nothing. An
/// export error shows its box on desktop after stopAnimation ran (information for a
/// notice code: Stopped; error otherwise: Failed); any other error is raised.
ExportOutcome CreateExportFile(platform::DesktopServices &desktop, TComDataExport &exporter,
                               const std::function<void()> &stopAnimation = {});

} // namespace steps
