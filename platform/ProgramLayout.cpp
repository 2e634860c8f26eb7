/*
 * Works out from the program folder, with one look at the disk, whether the program runs
 * installed, and sets its data, settings and update-step folders to match.
 */
#include "ProgramLayout.h"

#include "Environment.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

ProgramLayout programLayoutFor(const QString &programFolder)
{
    // Without cleanPath a trailing slash, as in "/usr/bin/", would leave fileName() empty and the
    // "bin" test would fail.
    const QString folder = QDir::cleanPath(programFolder);
    const QFileInfo programDir(folder);
    const QString prefix = programDir.absolutePath();
    const QString shared = joinPath(prefix, QStringLiteral("share/rdrendo"));

    ProgramLayout layout;
    if (programDir.fileName() == QStringLiteral("bin") && QFileInfo(shared).isDir()) {
        layout.installed = true;
        layout.dataFolder = shared;
        layout.updateStepsFolder = joinPath(shared, QStringLiteral("sql/update"));
        QString etc;
        // chopped(4) removes "/usr": the prefix "/usr" leaves an empty string, giving "/etc", and
        // "/tree/usr" gives "/tree/etc".
        if (prefix.endsWith(QStringLiteral("/usr")))
            etc = prefix.chopped(4) + QStringLiteral("/etc");
        else
            etc = joinPath(prefix, QStringLiteral("etc"));
        layout.settingsFolder = joinPath(etc, QStringLiteral("rdrendo"));
        return layout;
    }
    layout.dataFolder = folder;
    layout.settingsFolder = folder;
    layout.updateStepsFolder = joinPath(prefix, QStringLiteral("sql"));
    return layout;
}

ProgramLayout programLayout()
{
    return programLayoutFor(programFolder());
}

} // namespace platform
