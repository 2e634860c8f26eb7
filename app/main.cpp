// rdrendo: the linkage wizard. The exit status is the result reported to a caller:
// 0 intermediate file created, 1 cancelled, 2 failed.

#include "WizardProgram.h"

int main(int argc, char *argv[])
{
    // The caller protocol counts the arguments as given, before Qt looks at them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return RunWizardProgram(argc, argv, arguments);
}
