// rdrendo-cli: the headless commands of the linkage tool.
//
//   rdrendo-cli backup   saves a data set's company database (see BackupCommand.h)
//   rdrendo-cli check    runs the start-up checks of the wizard and prints the layout
//   rdrendo-cli export   writes the intermediate file of one data set (see ExportCommand.h)
//   rdrendo-cli export-all  writes the intermediate files of every data set of a place (see ExportAllCommand.h)
//   rdrendo-cli list     lists the data catalogue for an operator (see ListCommand.h)
//   rdrendo-cli rebuild  rebuilds a data set's company database (see RebuildCommand.h)
//   rdrendo-cli release-shared  releases a shared data set whose holder will not come back (see ReleaseSharedCommand.h)
//   rdrendo-cli restore  restores a data set's company database (see BackupCommand.h)
//   rdrendo-cli sample   creates a sample installation (see SampleCommand.h)
//   rdrendo-cli show     prints the control totals of an intermediate file (see FileCommands.h)
//   rdrendo-cli update   raises a database to the newest version (see UpdateCommand.h)
//   rdrendo-cli validate checks an intermediate file against its schema (see FileCommands.h)
//
//   rdrendo-cli --help | --version
//
// The long commands (backup, restore, update, export, export-all) show one progress line
// on a terminal and take --verbose and --quiet (CommandOptions.h).
//
// Exit status: 0 done, 1 stopped with a notice (validate: the file is not valid), 2 failed.

#include "BackupCommand.h"
#include "CheckCommand.h"
#include "ExportAllCommand.h"
#include "ExportCommand.h"
#include "FileCommands.h"
#include "ListCommand.h"
#include "RebuildCommand.h"
#include "ReleaseSharedCommand.h"
#include "SampleCommand.h"
#include "UpdateCommand.h"

#include "platform/Interrupt.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

void usage(std::FILE *to)
{
    std::fputs("usage: rdrendo-cli check | export --data FOLDER --operator CODE --out FILE | list --operator CODE\n"
               "                   [--format text|tsv|json] | sample [--assets N]\n"
               "                   | backup --data FOLDER --out FILE | restore --data FOLDER --in FILE\n"
               "                   | update --data FOLDER | update --system | release-shared --data FOLDER --operator CODE\n"
               "                   | rebuild --data FOLDER --operator CODE\n"
               "                   | show FILE [--format text|tsv] | validate FILE [--schema XSD]\n"
               "  backup  save the company database of the data set in FOLDER into FILE\n"
               "  check   run the start-up checks of the wizard without a window;\n"
               "          with --register --data FOLDER --operator CODE: list the assets that would stop the export\n"
               "  export  write the intermediate file of the data set in FOLDER (password: RDRENDO_PASSWORD or prompt)\n"
               "          and print its control totals\n"
               "  export-all --operator CODE --out-dir DIR [--place N] [--only SLOT,...]\n"
               "          write the intermediate file of every data set of the place into DIR, with DIR/summary.tsv\n"
               "          (the outcome and the control totals of each)\n"
               "  list    list the data sets of the standard place as the data selection shows them to the operator\n"
               "  rebuild rebuild the company database of the data set in FOLDER (a backup restored over it;\n"
               "          refused while anybody else has it open)\n"
               "  release-shared  release the shared data set of the working folder FOLDER whose holder will not come back\n"
               "  restore restore FILE over the company database of the data set in FOLDER (refused while in use)\n"
               "  sample  create a sample installation where TORMEA_COMMON_APPDATA and TORMEA_REGISTRY point\n"
               "          (operators 10 and 20, password from RDRENDO_PASSWORD; --assets N: large register in slot 1)\n"
               "  show    print the control totals of an intermediate file: rows and sums of each schedule\n"
               "  update  raise the data set in FOLDER (or the system database) to the newest database version\n"
               "  validate  check an intermediate file against the schema of the file format\n"
               "backup, restore, update, export and export-all show one progress line on a terminal;\n"
               "  --verbose prints the tools' whole log instead, --quiet only warnings and errors.\n"
               "Exit status: 0 done, 1 stopped with a notice (validate: not valid), 2 failed.\n"
               "rdrendo-cli --help | --version; each command is described in rdrendo-cli-COMMAND(1).\n",
               to);
}

} // namespace

int main(int argc, char *argv[])
{
    // An export, a backup, a restore and an update answer Ctrl-C and SIGTERM by stopping
    // in order (see ExportCommand.h, BackupCommand.h, UpdateCommand.h); the watch must
    // exist before any thread does, also the embedded engine's, which would otherwise take
    // the signal itself and shut down under the running work.
    std::optional<platform::InterruptWatch> interrupts;
    if (argc > 1
        && (std::strcmp(argv[1], "export") == 0 || std::strcmp(argv[1], "export-all") == 0 || std::strcmp(argv[1], "backup") == 0
            || std::strcmp(argv[1], "restore") == 0 || std::strcmp(argv[1], "update") == 0))
        interrupts.emplace();
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        usage(stderr);
        return 2;
    }
    // A line break in a value would reach the files the commands write (Radomis.ini,
    // summary.tsv) as a line of its own: such a command line is refused before anything runs.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i].contains(u'\r') || args[i].contains(u'\n')) {
            const QString option = i > 0 && args[i - 1].startsWith(QStringLiteral("--")) ? args[i - 1] : QStringLiteral("引数");
            std::fprintf(stderr, "rdrendo-cli: %s の値に改行文字 (CR/LF) があります。改行を含む値は指定できません。\n",
                         option.toUtf8().constData());
            return 2;
        }
    }
    const QString command = args.front();
    if (command == QStringLiteral("--version")) {
        std::printf("rdrendo-cli %s\n", RDR_VERSION);
        return 0;
    }
    if (command == QStringLiteral("-h") || args.contains(QStringLiteral("--help"))) {
        usage(stdout);
        return 0;
    }
    if (command == QStringLiteral("backup"))
        return cli::RunBackup(args.mid(1));
    if (command == QStringLiteral("rebuild"))
        return cli::RunRebuild(args.mid(1));
    if (command == QStringLiteral("release-shared"))
        return cli::RunReleaseShared(args.mid(1));
    if (command == QStringLiteral("restore"))
        return cli::RunRestore(args.mid(1));
    if (command == QStringLiteral("check"))
        return cli::RunCheck(args.mid(1));
    if (command == QStringLiteral("export"))
        return cli::RunExport(args.mid(1));
    if (command == QStringLiteral("export-all"))
        return cli::RunExportAll(args.mid(1));
    if (command == QStringLiteral("list"))
        return cli::RunList(args.mid(1));
    if (command == QStringLiteral("sample"))
        return cli::RunSample(args.mid(1));
    if (command == QStringLiteral("update"))
        return cli::RunUpdate(args.mid(1));
    if (command == QStringLiteral("show"))
        return cli::RunShow(args.mid(1));
    if (command == QStringLiteral("validate"))
        return cli::RunValidate(args.mid(1));
    std::fprintf(stderr, "rdrendo-cli: unknown command '%s'\n", command.toUtf8().constData());
    usage(stderr);
    return 2;
}
