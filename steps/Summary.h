#pragma once
// The summary of a run as the last wizard page shows it (and the command line prints
// it): one text line per entry, blocks separated by empty lines. Building it also
// writes the run conditions into the export object.

#include "steps/SourceData.h"
#include "export/ComDataExport.h"

#include <QStringList>
#include <optional>

namespace startup {

struct TSummaryInput {
    QString kind;               ///< the export kind
    bool hasCaller = false;     ///< a calling program fixed the file path
    QString exportFileText;     ///< the file path as the user typed it
    QString documentsFolder;    ///< where a file name without folder goes
    std::optional<TSourceData> sourceData;
};

QStringList BuildSummaryLines(TComDataExport &e, const TSummaryInput &input);

} // namespace startup
