#pragma once
// Where the programs find their own files: in a build tree, or installed by the package.
//
// In a build tree everything lies beside the programs (<build>/bin): the settings files
// AppInfo.ini and connection-defaults.ini, the DDL scripts in sql/; the database update
// steps lie in <build>/sql, "sql" beside the program folder's parent.
//
// The package cannot put files of that kind into /usr/bin. A program runs installed when
// its folder is named "bin" and <prefix>/share/rdrendo exists beside it (<prefix> being
// the folder above bin); then
//   the DDL scripts (sql/) and the update steps (sql/update)   <prefix>/share/rdrendo
//   AppInfo.ini and connection-defaults.ini                    /etc/rdrendo for the
//       prefix /usr, <root>/etc/rdrendo for <root>/usr (a tree unpacked elsewhere),
//       <prefix>/etc/rdrendo for any other prefix (/usr/local/etc/rdrendo).
// This is the one place that knows the rule.

#include <QString>

namespace platform {

struct ProgramLayout {
    bool installed = false;
    QString dataFolder;        ///< holds sql/ with the DDL scripts (and progress.avi)
    QString settingsFolder;    ///< holds AppInfo.ini and connection-defaults.ini
    QString updateStepsFolder; ///< holds the update steps' folders ("1000", ...)
};

/// The layout for a program in programFolder.
ProgramLayout programLayoutFor(const QString &programFolder);
/// The layout of the running program.
ProgramLayout programLayout();

} // namespace platform
