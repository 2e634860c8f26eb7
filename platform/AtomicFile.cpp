#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include <dirent.h>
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

const QByteArray kMark("~rdrendo.");

// This computer's name as temporary names carry it (cut to keep names short).
QByteArray thisComputer()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QByteArray("localhost");
    return QByteArray(name).left(64);
}

// The writer of a temporary file of this program, from its name
// ".<name>~rdrendo.<pid>@<computer>.XXXXXX".
struct TemporaryOwner {
    pid_t pid = 0;
    QByteArray computer;
};

std::optional<TemporaryOwner> ownerOf(const QByteArray &fileName)
{
    if (!fileName.startsWith('.'))
        return std::nullopt;
    const qsizetype mark = fileName.lastIndexOf(kMark);
    const qsizetype lastDot = fileName.lastIndexOf('.');
    if (mark <= 0 || lastDot != fileName.size() - 7)
        return std::nullopt;
    for (char c : fileName.mid(lastDot + 1)) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    const QByteArray owner = fileName.mid(mark + kMark.size(), lastDot - mark - kMark.size());
    const qsizetype at = owner.indexOf('@');
    if (at <= 0 || at == owner.size() - 1)
        return std::nullopt;
    bool ok = false;
    const qlonglong pid = owner.left(at).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return TemporaryOwner{pid_t(pid), owner.mid(at + 1)};
}

} // namespace

bool AtomicFile::isTemporaryName(const QString &fileName)
{
    return ownerOf(QFile::encodeName(fileName)).has_value();
}

bool AtomicFile::isStaleTemporaryName(const QString &fileName)
{
    const auto owner = ownerOf(QFile::encodeName(fileName));
    if (!owner || owner->computer != thisComputer() || owner->pid == ::getpid())
        return false;
    return ::kill(owner->pid, 0) != 0 && errno == ESRCH;
}

QString AtomicFile::processMark()
{
    return QFile::decodeName(kMark + QByteArray::number(::getpid()) + "@" + thisComputer() + ".");
}

QString AtomicFile::temporaryPathFor(const QString &target)
{
    const QByteArray path = QFile::encodeName(QFileInfo(target).absoluteFilePath());
    const QByteArray name = "." + nameOf(path).left(160) + QFile::encodeName(processMark()) + randomSuffix();
    return QFile::decodeName(folderOf(path) + "/" + name);
}

int AtomicFile::removeStaleTemporaries(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    const QByteArray computer = thisComputer();
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const auto owner = ownerOf(name);
        // Only this computer's processes can be asked whether they still run; kill()
        // with signal 0 only asks (EPERM: it runs, under another user).
        if (!owner || owner->computer != computer || owner->pid == ::getpid())
            continue;
        if (::kill(owner->pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && ::unlinkat(::dirfd(dir), name.constData(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

QString systemErrorText(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("フォルダまたはファイルが見つかりません。");
    case ENOTDIR: return QStringLiteral("パスの途中にフォルダではないものがあります。");
    case EACCES:
    case EPERM: return QStringLiteral("アクセスが拒否されました。書き込みの権限がありません。");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("ディスクの空き容量が不足しています。");
    case EROFS: return QStringLiteral("読み取り専用のファイルシステムには書き込めません。");
    case EISDIR: return QStringLiteral("フォルダには書き込めません。");
    case ENAMETOOLONG: return QStringLiteral("ファイル名またはパスが長すぎます。");
    case EIO: return QStringLiteral("ディスクの読み書きに失敗しました（入出力エラー）。");
    case EMFILE:
    case ENFILE: return QStringLiteral("開いているファイルが多すぎます。");
    default:
        // Rare causes keep the system's own words, so that they can still be looked up.
        return QStringLiteral("システムエラー %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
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
        return failWith(QStringLiteral("ファイル名が指定されていません。"));
    // The file the name leads to: a link is followed, so that the link stays and its
    // target gets the new content.
    const QFileInfo info(m_path);
    const QString resolved = info.isSymLink() && info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    m_target = QFile::encodeName(resolved);

    mode_t mode = m_newFileMode;
    struct stat st {};
    if (::stat(m_target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return failWith(QStringLiteral("通常のファイルではないため、置き換えません。"));
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failWithErrno(errno);
    }
    mode &= m_modeMask;

    const QByteArray folder = folderOf(m_target);
    removeStaleTemporaries(QFile::decodeName(folder));
    // Long names are cut so that the temporary name stays within the file system's limit.
    const QByteArray stem = "." + nameOf(m_target).left(160) + kMark + QByteArray::number(::getpid()) + "@"
                            + thisComputer() + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = folder + "/" + stem + randomSuffix();
        // O_EXCL also refuses a symbolic link planted at the name.
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = candidate;
            // A replaced file keeps its permissions (within the cap), whatever the umask
            // says; a new one gets the capped mode less the umask from open().
            if (st.st_mode != 0)
                ::fchmod(fd, mode);
            return true;
        }
        if (errno != EEXIST)
            return failWithErrno(errno);
    }
    return failWith(QStringLiteral("一時ファイルの名前を決められません。"));
}

bool AtomicFile::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return failWith(QStringLiteral("ファイルが開かれていません。"));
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

bool AtomicFile::sync()
{
    if (m_fd < 0)
        return m_temporary.isEmpty() ? failWith(QStringLiteral("ファイルが開かれていません。")) : true;
    if (::fsync(m_fd) != 0)
        return failWithErrno(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return failWithErrno(errno);
    return true;
}

bool AtomicFile::commit()
{
    if (!sync())
        return false;
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        return failWithErrno(errno);
    m_temporary.clear();
    if (const int error = syncFolder(folderOf(m_target)); error != 0)
        return failWith(QStringLiteral("フォルダの内容をディスクに書き込めませんでした。%1").arg(systemErrorText(error)));
    return true;
}

bool AtomicFile::commitNew()
{
    m_targetExisted = false;
    if (!sync())
        return false;
    if (::link(m_temporary.constData(), m_target.constData()) != 0) {
        const int error = errno;
        // NFS may report a link that was made as failed when its reply was lost: the
        // temporary file then has two names.
        struct stat st {};
        const bool made = error != EEXIST && ::stat(m_temporary.constData(), &st) == 0 && st.st_nlink == 2;
        if (!made) {
            m_targetExisted = error == EEXIST;
            return failWithErrno(error);
        }
    }
    ::unlink(m_temporary.constData());
    m_temporary.clear();
    if (const int error = syncFolder(folderOf(m_target)); error != 0)
        return failWith(QStringLiteral("フォルダの内容をディスクに書き込めませんでした。%1").arg(systemErrorText(error)));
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
