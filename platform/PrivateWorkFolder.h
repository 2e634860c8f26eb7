#pragma once
// A folder of this process's own inside a shared temporary folder, for files that must
// stay private and whose names no other process can guess, share or replace with a link:
// made by mkdtemp (mode 0700, a name nobody chose before) with a note of the owning
// process (platform/ProcessMark.h); its files made by mkstemps (mode 0600). The folder
// goes with everything in it when the object ends; one left behind by a process that
// died (killed, crashed) is removed by the next sweep of the same prefix.

#include <QString>

namespace platform {

class PrivateWorkFolder {
public:
    /// Makes "<base>/<prefix>-XXXXXX" (base is created when missing). Throws
    /// std::runtime_error with a Japanese text naming the cause when it cannot.
    PrivateWorkFolder(const QString &base, const QString &prefix);
    /// Removes the folder and everything in it.
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder &) = delete;
    PrivateWorkFolder &operator=(const PrivateWorkFolder &) = delete;

    const QString &path() const { return m_path; }
    /// A new empty file "<stem>-XXXXXX<suffix>" of mode 0600 in the folder. Throws
    /// std::runtime_error with a Japanese text naming the cause when it cannot.
    QString createFile(const QString &stem, const QString &suffix);

    /// Removes the folders "<base>/<prefix>-*" of this user whose owning process no
    /// longer runs on this computer (a folder without its note counts as abandoned once
    /// it is a minute old). Folders of other users and of running processes stay.
    /// Returns how many were removed.
    static int sweepStale(const QString &base, const QString &prefix);

private:
    QString m_path;
};

} // namespace platform
