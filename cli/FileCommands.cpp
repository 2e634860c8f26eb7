#include "FileCommands.h"

#include "CommandOptions.h"
#include "TotalsTable.h"

#include "export/ControlTotals.h"
#include "export/IntermediateFileSchema.h"
#include "platform/Environment.h"
#include "platform/ProgramLayout.h"

#include <QFileInfo>

#include <cstdio>

namespace cli {
namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
}

void printError(const char *command, const QString &text)
{
    std::fprintf(stderr, "rdrendo-cli %s: %s\n", command, QString(text).replace(u'\r', u'\n').toUtf8().constData());
}

} // namespace

int RunShow(const QStringList &arguments)
{
    const char *usage = "usage: rdrendo-cli show FILE [--format text|tsv]\n";
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"), QStringLiteral("text")));
    if (!ParseCommandOptions(parser, QStringLiteral("show"), arguments, usage, 1))
        return 2;
    const QString format = parser.value(QStringLiteral("format"));
    if (parser.positionalArguments().size() != 1 || (format != QStringLiteral("text") && format != QStringLiteral("tsv"))) {
        PrintUsageError(QStringLiteral("show"),
                        parser.positionalArguments().isEmpty() ? QStringLiteral("中間ファイルを指定してください。")
                                                                : QStringLiteral("--format は text か tsv です。"),
                        usage);
        return 2;
    }
    const QString file = parser.positionalArguments().front();
    try {
        const TControlTotals totals = ReadControlTotals(file);
        if (format == QStringLiteral("tsv")) {
            for (const QString &line : TotalsTsv(totals))
                printLine(line);
        } else {
            printLine(QStringLiteral("【中間ﾌｧｲﾙ】"));
            printLine(u' ' + QFileInfo(file).absoluteFilePath());
            for (const QString &line : TotalsLines(totals))
                printLine(line);
        }
    } catch (const EControlTotals &e) {
        printError("show", e.text());
        return 2;
    }
    return 0;
}

int RunValidate(const QStringList &arguments)
{
    const char *usage = "usage: rdrendo-cli validate FILE [--schema XSD]\n";
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("schema"), QString(), QStringLiteral("XSD")));
    if (!ParseCommandOptions(parser, QStringLiteral("validate"), arguments, usage, 1))
        return 2;
    if (parser.positionalArguments().size() != 1) {
        PrintUsageError(QStringLiteral("validate"), QStringLiteral("中間ファイルを指定してください。"), usage);
        return 2;
    }
    const QString file = parser.positionalArguments().front();
    const QString schema = parser.isSet(QStringLiteral("schema"))
                             ? parser.value(QStringLiteral("schema"))
                             : platform::joinPath(platform::programLayout().dataFolder, QString::fromLatin1(kIntermediateSchemaFile));
    const TSchemaCheck check = CheckIntermediateFile(file, schema);
    if (!check.checked) {
        for (const QString &problem : check.problems)
            printError("validate", problem);
        return 2;
    }
    if (!check.valid) {
        printError("validate", QStringLiteral("%1 は中間ファイルのスキーマに合っていません。").arg(file));
        for (const QString &problem : check.problems)
            std::fprintf(stderr, "  %s\n", problem.toUtf8().constData());
        return 1;
    }
    printLine(QStringLiteral("%1: 中間ファイルのスキーマに合っています。").arg(file));
    return 0;
}

} // namespace cli
