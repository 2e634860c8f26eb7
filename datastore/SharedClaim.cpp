/*
 * Keeps the record of who holds a shared data set as a small text file. A caller fills a holder
 * with thisProcess(), creates the claim with take(), moves it through its phases with rewrite()
 * and ends it with remove(). The token made in take() ties these steps together: rewrite() reads
 * the file first and replaces it only while the token there is the caller's. The free functions at
 * the end judge a holder that was read.
 */
#include "datastore/SharedClaim.h"

#include "platform/AtomicFile.h"
#include "platform/ProcessMark.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace datastore {
namespace {

// The claim is ours alone (the accounting product knows nothing of it): plain UTF-8
// lines "KEY=value".
constexpr mode_t kClaimMode = 0660;

// A line break inside a value would start a new line in the claim, and the rest of the value could
// be read back as a key of its own.
QString oneLine(QString text)
{
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

QByteArray serialise(const SharedHolder &h)
{
    QString text;
    const auto line = [&](const char *key, const QString &value) {
        text += QLatin1String(key) + u'=' + oneLine(value) + u'\n';
    };
    line("PCNAME", h.computer);
    line("PROCESSID", QString::number(h.pid));
    line("PROCESSSTART", h.start);
    line("LOCALFOLDER", h.localFolder);
    line("OPCODE", QString::number(h.operatorCode));
    line("OPERATOR", h.operatorName);
    line("PHASE", SharedClaim::phaseName(h.phase));
    line("TIME", h.time);
    line("TOKEN", h.token);
    return text.toUtf8();
}

// Splits each line at its first '=', so a value may itself contain one: "LOCALFOLDER=/a=b" gives
// "/a=b". A key that occurs twice keeps its last value, and a line without a key is skipped. An
// unknown phase fails before any field is filled.
bool parse(const QByteArray &bytes, SharedHolder &h)
{
    QHash<QString, QString> values;
    for (const QString &line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    const QString phase = values.value(QStringLiteral("PHASE"));
    if (phase == QLatin1String("fetching"))
        h.phase = ClaimPhase::Fetching;
    else if (phase == QLatin1String("held"))
        h.phase = ClaimPhase::Held;
    else if (phase == QLatin1String("storing"))
        h.phase = ClaimPhase::Storing;
    else
        return false;
    h.computer = values.value(QStringLiteral("PCNAME"));
    h.pid = values.value(QStringLiteral("PROCESSID")).toLongLong();
    h.start = values.value(QStringLiteral("PROCESSSTART"));
    h.localFolder = values.value(QStringLiteral("LOCALFOLDER"));
    h.operatorCode = values.value(QStringLiteral("OPCODE")).toInt();
    h.operatorName = values.value(QStringLiteral("OPERATOR"));
    h.time = values.value(QStringLiteral("TIME"));
    h.token = values.value(QStringLiteral("TOKEN"));
    // Without a computer or a token the claim cannot be matched to a holder; a missing number
    // merely becomes 0.
    return !h.computer.isEmpty() && !h.token.isEmpty();
}

QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(folder.trimmed());
}

} // namespace

// A folder "/share/" and a data file "tmacc.fdb" give "/share/.tmacc-holder".
SharedClaim::SharedClaim(const QString &sharedFolder, const QString &dataFile)
    : m_path(cleanFolder(sharedFolder) + QStringLiteral("/.") + QFileInfo(dataFile).completeBaseName()
             + QStringLiteral("-holder"))
{
}

QString SharedClaim::phaseName(ClaimPhase phase)
{
    switch (phase) {
    case ClaimPhase::Fetching: return QStringLiteral("fetching");
    case ClaimPhase::Held: return QStringLiteral("held");
    case ClaimPhase::Storing: return QStringLiteral("storing");
    }
    return {};
}

// The token stays empty here: take() makes one, and a caller that continues an existing claim
// copies that claim's token before rewrite().
SharedHolder SharedClaim::thisProcess(const QString &computer, const QString &localFolder, int operatorCode,
                                      const QString &operatorName, ClaimPhase phase)
{
    const platform::ProcessMark self = platform::currentProcessMark();
    SharedHolder h;
    h.computer = computer;
    h.pid = self.pid;
    h.start = self.start;
    h.localFolder = cleanFolder(localFolder);
    h.operatorCode = operatorCode;
    h.operatorName = operatorName;
    h.phase = phase;
    h.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return h;
}

SharedClaim::State SharedClaim::read(SharedHolder &holder, QString *reason) const
{
    holder = SharedHolder{};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // exists() follows links and is false for a dangling one; such a link still occupies the
        // name, so it is reported as Unreadable, not None.
        if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink())
            return State::None;
        if (reason)
            *reason = QStringLiteral("%1: %2").arg(m_path, file.errorString());
        return State::Unreadable;
    }
    const QByteArray bytes = file.read(64 * 1024);
    if (file.error() != QFileDevice::NoError || !parse(bytes, holder)) {
        if (reason)
            *reason = QStringLiteral("%1: 取得の記録を読み取れません。").arg(m_path);
        return State::Unreadable;
    }
    return State::Held;
}

SharedClaim::Take SharedClaim::take(SharedHolder &holder, QString &reason) const
{
    // Set before the file is tried, so holder carries the new token even when the claim was not
    // taken; to take over an existing claim, its own token must be put in again.
    holder.token = QString::number(QRandomGenerator::system()->generate64(), 16);
    platform::AtomicFile file(m_path, kClaimMode);
    file.limitMode(kClaimMode);
    if (file.open() && file.write(serialise(holder)) && file.commitNew())
        return Take::Taken;
    reason = file.errorText();
    return file.targetExisted() ? Take::HeldAlready : Take::Failed;
}

bool SharedClaim::rewrite(const SharedHolder &holder, QString &reason) const
{
    // Only the holder rewrites its claim, and never makes one anew: a claim that went
    // away (its folder with it) stays gone, and a claim that an operator released and
    // another computer took since is that computer's (its token differs).
    SharedHolder now;
    QString unreadable;
    switch (read(now, &unreadable)) {
    case State::None:
        reason = QStringLiteral("%1: %2").arg(m_path, platform::systemErrorText(ENOENT));
        return false;
    case State::Unreadable:
        reason = unreadable;
        return false;
    case State::Held:
        break;
    }
    if (now.token != holder.token) {
        reason = QStringLiteral("%1: 共有データは別のコンピュータ（%2）が取得しています。").arg(m_path, now.computer);
        return false;
    }
    platform::AtomicFile file(m_path, kClaimMode);
    file.limitMode(kClaimMode);
    if (file.open() && file.write(serialise(holder)) && file.commit())
        return true;
    reason = file.errorText();
    return false;
}

// The token is not compared here: whether the claim may go is the caller's decision.
bool SharedClaim::remove(QString &reason) const
{
    const QByteArray path = QFile::encodeName(m_path);
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        reason = QStringLiteral("%1: %2").arg(m_path, platform::systemErrorText(errno));
        return false;
    }
    // The removal is a change to the folder, so the folder is synced for it to survive a crash.
    // EINVAL and EROFS, from a folder that does not support the sync, are accepted, as is a folder
    // that cannot be opened.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).path());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        const int synced = ::fsync(fd);
        // Kept before close(), which may change errno.
        const int error = errno;
        ::close(fd);
        if (synced != 0 && error != EINVAL && error != EROFS) {
            reason = QStringLiteral("%1: %2").arg(m_path, platform::systemErrorText(error));
            return false;
        }
    }
    return true;
}

// The process is not compared, so a later run on the same computer and folder still recognises the
// claim. An empty computer name matches nothing.
bool isOwnClaim(const SharedHolder &holder, const QString &computer, const QString &localFolder)
{
    return !computer.isEmpty() && holder.computer == computer
        && holder.localFolder == cleanFolder(localFolder);
}

bool holderRuns(const SharedHolder &holder, const QString &computer)
{
    if (holder.computer != computer)
        return true;
    // The start mark goes with the pid because the system reuses pids: a new process with the old
    // number is not the holder.
    return platform::processRuns(platform::ProcessMark{holder.pid, holder.start});
}

bool isThisProcess(const SharedHolder &holder, const QString &computer)
{
    const platform::ProcessMark self = platform::currentProcessMark();
    return holder.computer == computer && holder.pid == self.pid && holder.start == self.start;
}

} // namespace datastore
