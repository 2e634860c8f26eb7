/*
 * Makes a folder with an unguessable name, notes inside it which process owns it, hands out files
 * there and deletes everything on destruction. The constructor and sweepStale() work as a pair
 * through the owner note: one writes the process id and the start text on two lines, the other
 * parses those two lines to learn whether the owner is gone. The folder exists for a moment before
 * its note does, so the sweep judges a folder without a note by its age.
 */
#include "PrivateWorkFolder.h"

#include "AtomicFile.h"
#include "Environment.h"
#include "ProcessMark.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const QString kOwnerNote = QStringLiteral("owner");

[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw std::runtime_error(QStringLiteral("%1(%2)\r%3").arg(what, path, systemErrorText(error)).toStdString());
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so each round goes on from done. An interrupted
        // call is repeated; a return of 0 counts as failure, as the loop might otherwise never
        // end.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

PrivateWorkFolder::PrivateWorkFolder(const QString &base, const QString &prefix)
{
    QDir().mkpath(base);
    QByteArray pattern = QFile::encodeName(joinPath(base, prefix + QStringLiteral("-XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        fail(QStringLiteral("作業フォルダを作成できませんでした。"), QFile::decodeName(pattern), errno);
    // mkdtemp puts the chosen letters over the X's in pattern itself, so the real name is read
    // back from that buffer.
    m_path = QFile::decodeName(pattern);
    const ProcessMark me = currentProcessMark();
    const QByteArray note = QByteArray::number(me.pid) + '\n' + me.start.toUtf8() + '\n';
    const QByteArray notePath = QFile::encodeName(joinPath(m_path, kOwnerNote));
    const int fd = ::open(notePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Saved at once, because close and the removal below may change errno.
    const int error = errno;
    const bool written = fd >= 0 && writeAll(fd, note);
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        // The destructor does not run when a constructor throws, so the folder has to go here.
        QDir(m_path).removeRecursively();
        fail(QStringLiteral("作業フォルダに書き込めませんでした。"), m_path, fd < 0 ? error : EIO);
    }
}

PrivateWorkFolder::~PrivateWorkFolder()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString PrivateWorkFolder::createFile(const QString &stem, const QString &suffix)
{
    QByteArray pattern = QFile::encodeName(joinPath(m_path, stem + QStringLiteral("-XXXXXX") + suffix));
    // mkostemps counts the suffix in bytes, not in QChars: in UTF-8 "あ" is one QChar but three
    // bytes.
    const int suffixLength = int(QFile::encodeName(suffix).size());
    const int fd = ::mkostemps(pattern.data(), suffixLength, O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("作業ファイルを作成できませんでした。"), QFile::decodeName(pattern), errno);
    ::fchmod(fd, 0600);
    ::close(fd);
    return QFile::decodeName(pattern);
}

int PrivateWorkFolder::sweepStale(const QString &base, const QString &prefix)
{
    int removed = 0;
    const QDir dir(base);
    const QStringList names = dir.entryList({prefix + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString folder = dir.filePath(name);
        struct stat st {};
        // Only real folders of this user: never a link, never somebody else's.
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        QFile noteFile(joinPath(folder, kOwnerNote));
        bool stale = false;
        if (noteFile.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = noteFile.readAll().split('\n');
            ProcessMark owner;
            owner.pid = lines.value(0).toLongLong();
            owner.start = QString::fromUtf8(lines.value(1));
            // value() gives an empty line where the note is too short, so an incomplete note
            // leaves pid 0 or an empty start, and the folder stays.
            stale = owner.pid > 0 && !owner.start.isEmpty() && !processRuns(owner);
        } else {
            // The owner may be just between mkdtemp and writing its note, hence the grace time: at
            // 60 seconds the folder stays, at 61 it goes.
            stale = QDateTime::fromSecsSinceEpoch(st.st_mtime).secsTo(QDateTime::currentDateTime()) > 60;
        }
        if (stale && QDir(folder).removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace platform
