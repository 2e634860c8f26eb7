#pragma once
// The summary of a run as the last wizard page shows it (and the command line prints
// it): one text line per entry, blocks separated by empty lines. It only reads the
// export object: the steps before it have set the run's conditions and file.

#include "steps/SourceData.h"
#include "export/ComDataExport.h"

#include <QStringList>
#include <optional>

namespace steps {

struct TSummaryInput {
    QString kind;               ///< the export kind
    bool hasCaller = false;     ///< a calling program fixed the file path
    int stoppingAssets = 0;     ///< assets of the register the export would stop at (RegisterCheck.h)
};

QStringList BuildSummaryLines(const TComDataExport &e, const TSummaryInput &input);

} // namespace steps
