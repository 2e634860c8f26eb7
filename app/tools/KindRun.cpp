// rdrendo-kind KIND [ARGUMENT]: the wizard program run as another export kind of the
// family (HJ, RC, SY, ST, UG, UG_G, ...), so that the pages those kinds keep, page 3
// among them, can be tried and pictured. A development tool beside rdrendo, not part of
// an installation: the export object keeps this build's kind, format and captions, and
// only the wizard's pages and rules follow KIND. ARGUMENT is rdrendo's own.

#include "app/WizardProgram.h"
#include "export/ComDataExport.h"

#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    const QString kind = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (TargetSectionOfKind(kind).isEmpty()) {
        std::fputs("usage: rdrendo-kind KIND [ARGUMENT]\n"
                   "  KIND: HJ, HJ_G, SY, UG, UG_G, ST, ST_G, RC or RC_G\n",
                   stderr);
        return 2;
    }
    // The wizard sees the arguments after KIND, as rdrendo sees its own.
    std::vector<char *> rest{argv[0]};
    QStringList arguments;
    for (int i = 2; i < argc; ++i) {
        rest.push_back(argv[i]);
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    rest.push_back(nullptr);
    int restCount = int(rest.size()) - 1;
    return RunWizardProgram(restCount, rest.data(), arguments, kind);
}
