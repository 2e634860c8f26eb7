#pragma once
// The arguments of one command, read by QCommandLineParser: a wrong argument is said in
// Japanese with the command's usage line; the long commands (backup, restore, update,
// export, export-all) take --verbose (the tools' whole log instead of the progress line)
// and --quiet (only warnings and errors, no result lines).

#include "platform/DesktopServices.h"

#include <QCommandLineParser>
#include <QStringList>

namespace cli {

/// Adds --verbose and --quiet to parser.
void AddVerbosityOptions(QCommandLineParser &parser);

/// Parses the arguments of "rdrendo-cli command" (without the command word). A wrong
/// option, a missing value, an argument the command does not take (positional: none
/// unless allowedPositional), or --verbose with --quiet is printed to stderr with usage;
/// false then.
bool ParseCommandOptions(QCommandLineParser &parser, const QString &command, const QStringList &arguments,
                         const char *usage, int allowedPositional = 0);

/// What the console says, as the options chose.
platform::ConsoleVerbosity VerbosityOf(const QCommandLineParser &parser);

/// Prints "rdrendo-cli command: text" and the usage line to stderr.
void PrintUsageError(const QString &command, const QString &text, const char *usage);

} // namespace cli
