// rdrendo-cli: the headless commands of the linkage tool.
//
//   rdrendo-cli check    runs the start-up checks of the wizard and prints the layout
//
// Exit status: 0 done, 1 stopped with a notice, 2 failed.

#include "CheckCommand.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void usage()
{
    std::fputs("usage: rdrendo-cli check\n"
               "  check   run the start-up checks of the wizard without a window\n",
               stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString command = args.front();
    if (command == QStringLiteral("check"))
        return cli::RunCheck(args.mid(1));
    if (command == QStringLiteral("-h") || command == QStringLiteral("--help")) {
        usage();
        return 0;
    }
    std::fprintf(stderr, "rdrendo-cli: unknown command '%s'\n", command.toUtf8().constData());
    usage();
    return 2;
}
