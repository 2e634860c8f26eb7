#pragma once
// A private folder for the temporary files of one run: made with mkdtemp (mode 0700,
// a unique name) in the system's temporary folder, and removed with everything in it
// when the object goes. Its name carries this process and computer
// (".rdrendo-<purpose>~rdrendo.<pid>@<computer>.XXXXXX"), so that the folder of a run
// that was killed is removed by the next run that makes one.

#include <QString>

namespace platform {

class PrivateTempFolder {
public:
    /// Makes the folder in parent (TMPDIR when empty), after removing the folders of
    /// runs that no longer run. isValid() tells whether it was made; errorText() why not.
    explicit PrivateTempFolder(const QString &purpose, const QString &parent = QString());
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder &) = delete;
    PrivateTempFolder &operator=(const PrivateTempFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const;
    const QString &errorText() const { return m_error; }

    /// Removes the folders of purpose in parent whose run no longer runs on this
    /// computer; returns how many went.
    static int removeStale(const QString &purpose, const QString &parent);

private:
    QString m_path;
    QString m_error;
};

} // namespace platform
