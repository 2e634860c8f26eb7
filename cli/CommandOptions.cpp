/*
 * Lets QCommandLineParser read a command's arguments and turns its errors into Japanese text on
 * stderr. A command registers its options first, then calls ParseCommandOptions, and reads values
 * or VerbosityOf only after that returned true.
 */
#include "CommandOptions.h"

#include <QRegularExpression>

#include <cstdio>

namespace cli {

void AddVerbosityOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QStringLiteral("verbose")));
    parser.addOption(QCommandLineOption(QStringLiteral("quiet")));
}

// The usage text must end with its own newline, since fputs adds none.
void PrintUsageError(const QString &command, const QString &text, const char *usage)
{
    if (!text.isEmpty())
        std::fprintf(stderr, "rdrendo-cli %s: %s\n", command.toUtf8().constData(), text.toUtf8().constData());
    std::fputs(usage, stderr);
}

bool ParseCommandOptions(QCommandLineParser &parser, const QString &command, const QStringList &arguments,
                         const char *usage, int allowedPositional)
{
    // Makes -data mean --data; by default Qt would read it as the short options d, a, t, a.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // parse() skips the first element as the program name, and unlike process() it leaves exiting
    // to the caller.
    if (!parser.parse(QStringList{QStringLiteral("rdrendo-cli")} + arguments)) {
        QString text;
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().front();
            text = QStringLiteral("オプション %1%2 はありません。").arg(name.size() > 1 ? QStringLiteral("--") : QStringLiteral("-"), name);
        } else {
            // The parser names the option in its own text: "Missing value after '--data'."
            static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
            const QRegularExpressionMatch m = quoted.match(parser.errorText());
            text = m.hasMatch() ? QStringLiteral("オプション %1 の値がありません。").arg(m.captured(1))
                                : QStringLiteral("引数が正しくありません。");
        }
        PrintUsageError(command, text, usage);
        return false;
    }
    // The count allowed is also the index of the first extra argument: with 1 allowed, "a b" names
    // b.
    if (parser.positionalArguments().size() > allowedPositional) {
        PrintUsageError(command, QStringLiteral("余分な引数 %1 があります。").arg(parser.positionalArguments().value(allowedPositional)), usage);
        return false;
    }
    // Searches the names given, because check parses without defining these two options.
    const QStringList names = parser.optionNames();
    if (names.contains(QStringLiteral("verbose")) && names.contains(QStringLiteral("quiet"))) {
        PrintUsageError(command, QStringLiteral("--verbose と --quiet は同時に指定できません。"), usage);
        return false;
    }
    return true;
}

platform::ConsoleVerbosity VerbosityOf(const QCommandLineParser &parser)
{
    if (parser.isSet(QStringLiteral("quiet")))
        return platform::ConsoleVerbosity::Quiet;
    if (parser.isSet(QStringLiteral("verbose")))
        return platform::ConsoleVerbosity::Verbose;
    return platform::ConsoleVerbosity::Normal;
}

} // namespace cli
