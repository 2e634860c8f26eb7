#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A name part of six characters, as mkstemp makes them; the random bytes need not be
// strong, only distinct between writers.
QByteArray randomSuffix()
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        for (unsigned char &b : bytes)
            b = static_cast<unsigned char>(std::rand());
    }
    QByteArray suffix;
    for (unsigned char b : bytes)
        suffix += chars[b % (sizeof chars - 1)];
    return suffix;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Syncs the folder so that a rename in it is on the disk. File systems that cannot sync
// a folder say so with EINVAL: there the rename is as durable as it gets.
int syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

} // namespace

QString systemErrorText(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("ディスクの空き容量が不足しています (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    return QString::fromLocal8Bit(std::strerror(error));
}

AtomicFile::AtomicFile(const QString &path, mode_t newFileMode)
    : m_path(path)
    , m_newFileMode(newFileMode)
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::failWith(const QString &reason)
{
    m_error = QStringLiteral("%1: %2").arg(m_path, reason);
    discard();
    return false;
}

bool AtomicFile::failWithErrno(int error)
{
    return failWith(systemErrorText(error));
}

void AtomicFile::discard() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

bool AtomicFile::open()
{
    discard();
    m_error.clear();
    if (m_path.isEmpty())
        return failWith(QStringLiteral("no file name"));
    // The file the name leads to: a link is followed, so that the link stays and its
    // target gets the new content.
    const QFileInfo info(m_path);
    const QString resolved = info.isSymLink() && info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    m_target = QFile::encodeName(resolved);

    mode_t mode = m_newFileMode;
    struct stat st {};
    if (::stat(m_target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return failWith(QStringLiteral("not a regular file; it is not replaced"));
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failWithErrno(errno);
    }

    const QByteArray folder = folderOf(m_target);
    // Long names are cut so that the temporary name stays within the file system's limit.
    const QByteArray stem = "." + nameOf(m_target).left(200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = folder + "/" + stem + randomSuffix();
        // O_EXCL also refuses a symbolic link planted at the name.
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = candidate;
            // A replaced file keeps its permissions, whatever the umask says.
            if (st.st_mode != 0)
                ::fchmod(fd, mode);
            return true;
        }
        if (errno != EEXIST)
            return failWithErrno(errno);
    }
    return failWith(QStringLiteral("no free temporary file name"));
}

bool AtomicFile::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return failWith(QStringLiteral("the file is not open"));
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failWithErrno(errno);
        }
        data += n;
        left -= n;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_fd < 0)
        return failWith(QStringLiteral("the file is not open"));
    if (::fsync(m_fd) != 0)
        return failWithErrno(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return failWithErrno(errno);
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        return failWithErrno(errno);
    m_temporary.clear();
    if (const int error = syncFolder(folderOf(m_target)); error != 0)
        return failWith(QStringLiteral("the folder could not be synced: %1").arg(systemErrorText(error)));
    return true;
}

bool AtomicFile::replace(const QString &path, QByteArrayView bytes, QString *errorText, mode_t newFileMode)
{
    AtomicFile file(path, newFileMode);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (errorText)
        *errorText = file.errorText();
    return false;
}

} // namespace platform
