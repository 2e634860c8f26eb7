#pragma once
// rdrendo-cli backup --data FOLDER --out FILE
//   saves the company database of the data set in FOLDER into FILE, with the information
//   trailer that tells what the backup holds.
// rdrendo-cli restore --data FOLDER --in FILE
//   restores FILE over the company database of the data set in FOLDER; refused while the
//   data set is in use. FILE itself is left as it is. The database is replaced only by a
//   whole restored file: a failed or killed restore leaves it as it was.
//
// Both take the database user and password from the installation's settings, as the
// wizard does, and need no operator logon. Exit status: 0 done, 2 failed or refused.

#include <QStringList>

namespace cli {

int RunBackup(const QStringList &arguments);
int RunRestore(const QStringList &arguments);

} // namespace cli
