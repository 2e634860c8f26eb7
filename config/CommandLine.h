#pragma once
// The caller protocol: no argument, or one argument of four comma-separated fields
// (caller window, message number, caller's number, intermediate-file path).

#include <QString>
#include <QStringList>
#include <cstdint>

struct TCallerArgs {
    std::uint32_t CallerWindow = 0;
    std::int32_t CallerMessage = 0;
    std::int32_t CallerNumber = 0;
    QString CallerFilePath;
};

enum class CommandLineForm {
    Alone,   // no argument
    Caller,  // one argument of four fields
    Invalid, // more than one argument, or fields 1 to 3 not integers
};

struct TCommandLine {
    CommandLineForm form = CommandLineForm::Alone;
    TCallerArgs caller;
};

/// Field n (1-based) of the argument: commas become line breaks and line n is taken;
/// a missing field is empty.
QString CallerField(const QString &argument, int n);

/// Parses the program's arguments (without the program name).
TCommandLine ParseCommandLine(const QStringList &arguments);

/// The box text for an invalid command line.
QString InvalidArgumentsText();
