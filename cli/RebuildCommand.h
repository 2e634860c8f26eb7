#pragma once

#include <QStringList>

namespace cli {

/// rdrendo-cli rebuild --data FOLDER --operator CODE: the data details' rebuild of the
/// company database of the data set in FOLDER (a backup restored over it, see
/// datastore/DataRebuild.h), for the operator logged on with CODE. Refused while
/// anybody else has the data set open; in client/server use everything happens on the
/// data server, and the catalogue row is locked for the operator while it runs. A
/// shared data set is rebuilt only while this computer holds it. 0 rebuilt, 2 refused
/// or failed (the database as it was).
int RunRebuild(const QStringList &arguments);

} // namespace cli
