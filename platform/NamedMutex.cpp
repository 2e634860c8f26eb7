#include "NamedMutex.h"

#include "AtomicFile.h"
#include "Environment.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

QString lockPath(const QString &name)
{
    return joinPath(NamedMutex::lockFolder(), name + QStringLiteral(".lock"));
}

// Without a runtime folder the locks go to a folder of the user's own below the
// temporary folder: a shared /tmp would let any local user hold (or block) the lock.
QString privateFolder()
{
    return joinPath(tempFolder(), QStringLiteral("rdrendo-%1").arg(::geteuid()));
}

// Makes the private folder, or checks the one there: a real folder of this user that
// no one else may enter. A link or another user's folder is never used.
bool preparePrivateFolder(const QString &folder, QString &error)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("%1: %2").arg(folder, systemErrorText(errno));
        return false;
    }
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        error = QStringLiteral("%1: このユーザーのフォルダではないため、排他制御用のファイルを作成しません。").arg(folder);
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        error = QStringLiteral("%1: %2").arg(folder, systemErrorText(errno));
        return false;
    }
    return true;
}

} // namespace

QString NamedMutex::lockFolder()
{
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        return dir;
    return privateFolder();
}

bool NamedMutex::exists(const QString &name)
{
    int fd = ::open(QFile::encodeName(lockPath(name)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also drops the lock taken by the probe
    return held;
}

NamedMutex::~NamedMutex()
{
    release();
}

bool NamedMutex::create(const QString &name)
{
    release();
    m_heldElsewhere = false;
    const QString folder = lockFolder();
    if (folder == privateFolder() && !preparePrivateFolder(folder, m_error))
        return false;
    const QString path = lockPath(name);
    int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("%1: %2").arg(path, systemErrorText(errno));
        return false;
    }
    // Another copy starting at the same moment may hold the lock for an instant while it
    // tests for it (exists()); a holder that runs holds it for good.
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EWOULDBLOCK && attempt < 10) {
            ::usleep(20000);
            continue;
        }
        m_heldElsewhere = error == EWOULDBLOCK;
        m_error = m_heldElsewhere ? QStringLiteral("%1: 別のプログラムが使用中です。").arg(path)
                                  : QStringLiteral("%1: %2").arg(path, systemErrorText(error));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool NamedMutex::publish(const QByteArray &text)
{
    if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0)
        return false;
    return ::pwrite(m_fd, text.constData(), size_t(text.size()), 0) == ssize_t(text.size());
}

QByteArray NamedMutex::published(const QString &name)
{
    if (!exists(name))
        return {};
    const int fd = ::open(QFile::encodeName(lockPath(name)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? QByteArray(buffer, qsizetype(got)) : QByteArray();
}

void NamedMutex::release()
{
    if (m_fd >= 0) {
        // What was published belongs to this holder only.
        [[maybe_unused]] const int cleared = ::ftruncate(m_fd, 0);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform
