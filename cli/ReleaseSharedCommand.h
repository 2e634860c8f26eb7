#pragma once

#include <QStringList>

namespace cli {

/// rdrendo-cli release-shared --data FOLDER --operator CODE: an operator's release of a
/// shared data set whose holder will not come back (a computer that broke down while
/// it held it). FOLDER is this computer's working folder of the shared slot, as for
/// export. The holder is printed; then the claim in the shared folder is removed, the
/// shared side is marked resting and, when this computer holds it, its row is no
/// longer fetched (its working copy stays, and the next fetch replaces it). Only an
/// operator who may use every data set, or the operator who holds it, may release;
/// a transfer of this computer that still runs is never released. 0 released, 2
/// refused or failed.
int RunReleaseShared(const QStringList &arguments);

} // namespace cli
