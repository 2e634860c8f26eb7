// rdrendo: the linkage wizard. The exit status is the result reported to a caller:
// 0 intermediate file created, 1 cancelled, 2 failed.

#include "WizardProgram.h"

#include <cstdio>

namespace {

const char kHelp[] =
    "usage: rdrendo [\"WINDOW,MESSAGE,NUMBER,FILE\"]\n"
    "The depreciation linkage wizard: writes the fixed-asset depreciation schedules of one\n"
    "company data set of the Tormea accounting product as the intermediate file of the\n"
    "consolidated-tax edition of Radomis.\n"
    "  WINDOW,MESSAGE,NUMBER,FILE  started by another program: its X11 window id, the message\n"
    "                              number of the exit notice, its own number and the file to write\n"
    "  --help                      show this help and exit\n"
    "  --version                   show the version and exit\n"
    "Exit status: 0 intermediate file created, 1 cancelled, 2 failed. See rdrendo(1).\n";

} // namespace

int main(int argc, char *argv[])
{
    // The caller protocol counts the arguments as given, before Qt looks at them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Answered before any window or check: no display or installation is needed.
    if (arguments == QStringList{QStringLiteral("--version")}) {
        std::printf("rdrendo %s\n", RDR_VERSION);
        return 0;
    }
    if (arguments == QStringList{QStringLiteral("--help")} || arguments == QStringList{QStringLiteral("-h")}) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    return RunWizardProgram(argc, argv, arguments);
}
