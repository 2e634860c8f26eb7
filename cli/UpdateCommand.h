#pragma once
// rdrendo-cli update --data FOLDER | --system
//   raises the company database of the data set in FOLDER (or the system database) to
//   the newest version this program knows: the pending steps run as the database update
//   window runs them (a backup first when a step asks for one, restored when a step
//   fails). Prints the pending steps and how each ended. Refused while the data set is
//   in use (or, for the system database, while operators are logged on).
//
// Exit status: 0 updated or nothing pending, 2 failed (the database restored) or refused.

#include <QStringList>

namespace cli {

int RunUpdate(const QStringList &arguments);

} // namespace cli
