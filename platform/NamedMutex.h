#pragma once
// Named mutexes between programs: one lock file per name in $XDG_RUNTIME_DIR, held with
// flock for the life of the holder. A crashed holder leaves nothing behind, because the
// kernel drops its lock. Without a runtime folder the lock files go to the user's own
// folder "rdrendo-<uid>" (mode 0700) below the temporary folder, never to a place that
// other users share; lock files are made 0600 and never through a link.

#include <QString>

namespace platform {

class NamedMutex {
public:
    /// The folder of the lock files.
    static QString lockFolder();
    /// True when another open handle (in any process) holds the mutex of that name.
    static bool exists(const QString &name);

    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    /// Creates and holds the mutex. False with errorText() when its lock file cannot
    /// be made or another process holds it already (heldElsewhere() then).
    bool create(const QString &name);
    /// The last create() failed because another process holds the mutex.
    bool heldElsewhere() const { return m_heldElsewhere; }
    void release();

    /// Leaves a short text in the held mutex's lock file for the processes that find it
    /// held (the main window's id, so that a second copy can bring it forward). False
    /// when the mutex is not held or the text could not be written.
    bool publish(const QByteArray &text);
    /// The text the holder of name published; empty when nobody holds it.
    static QByteArray published(const QString &name);
    bool held() const { return m_fd >= 0; }
    const QString &errorText() const { return m_error; }

private:
    int m_fd = -1;
    bool m_heldElsewhere = false;
    QString m_error;
};

} // namespace platform
