#pragma once
// The wizard program's run, from the Qt application to the result code: shared by
// rdrendo and by rdrendo-kind, which runs the same wizard as another export kind.

#include <QString>
#include <QStringList>

/// Runs the wizard. arguments are the program's own (the caller protocol counts them as
/// given); kindOverride, when set, makes the wizard behave as that export kind of the
/// family. Returns the result for a caller: 0 created, 1 cancelled, 2 failed.
int RunWizardProgram(int &argc, char *argv[], const QStringList &arguments, const QString &kindOverride = {});
