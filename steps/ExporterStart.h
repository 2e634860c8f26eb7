#pragma once
// The start-up steps around the export object: creating it from the caller's fields
// and refusing an installed accounting product older than the export supports.

#include "config/CommandLine.h"
#include "export/HojinZeiGenkaDataExport.h"

#include <memory>

class AppContext;
struct TAppInfoRec;

namespace steps {

/// Creates the export object. Shows the box and returns nothing when it cannot serve
/// (no target name).
std::unique_ptr<THojinZeiGenkaDataExport> CreateExporter(AppContext &ctx, const TCallerArgs &caller);

/// The box text when the installed product's version is not supported.
QString UnsupportedVersionText(const TAppInfoRec &info, const TComDataExport &exporter);

/// Compares the installed version with the required one; shows the box and returns
/// false when it is refused.
bool CheckSourceVersion(AppContext &ctx, const TComDataExport &exporter);

} // namespace steps
