#pragma once
// rdrendo-cli update --data FOLDER | --system
//   raises the company database of the data set in FOLDER (or the system database) to
//   the newest version this program knows: the pending steps run as the database update
//   window runs them (a backup first when a step asks for one, restored when a step
//   fails). Prints the pending steps and how each ended, and last the version the
//   database holds on the disk. Refused while the data set is in use: marked in use in
//   its information file, or attached by anybody (the engine's own list of attachments;
//   a file that another program's engine holds on this computer); for the system
//   database also while operators are logged on. On a client/server installation (the
//   last logon chose the data server) every connection and isql go through the server.
//   Each step is one transaction: stopped at any moment, the database holds the
//   previous version without any of the step's changes. Afterwards the data set's
//   information file and catalogue row carry the version on the disk.
//
//   Ctrl-C or SIGTERM stops the run in order: a running isql is cancelled, the steps
//   already completed stay, and the run ends with status 2 and the version on the
//   disk; the next update offers exactly the steps still missing.
//
// Exit status: 0 updated or nothing pending, 2 failed (the database restored), stopped
// (中止) or refused.

#include <QStringList>

namespace cli {

int RunUpdate(const QStringList &arguments);

} // namespace cli
