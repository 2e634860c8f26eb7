/*
 * Gives a run its own temporary folder and clears up after runs that ended without doing so. The
 * constructor sweeps leftovers of the same purpose, then creates the folder and sets either the
 * path or the error text; the destructor relies on that path to know whether there is anything to
 * delete.
 */
#include "platform/PrivateTemp.h"

#include "platform/AtomicFile.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

QString prefixOf(const QString &purpose)
{
    return QStringLiteral(".rdrendo-") + purpose;
}

} // namespace

int PrivateTempFolder::removeStale(const QString &purpose, const QString &parent)
{
    int removed = 0;
    // The "~" closes the purpose, so sweeping "a" does not match folders of "ab".
    const QString prefix = prefixOf(purpose) + QStringLiteral("~");
    const QDir dir(parent);
    // The names start with a dot, so without QDir::Hidden none would be listed.
    for (const QString &name : dir.entryList({prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (AtomicFile::isStaleTemporaryName(name) && QDir(dir.filePath(name)).removeRecursively())
            ++removed;
    }
    return removed;
}

PrivateTempFolder::PrivateTempFolder(const QString &purpose, const QString &parentArg)
{
    const QString parent = parentArg.isEmpty() ? QDir::tempPath() : parentArg;
    removeStale(purpose, parent);
    // mkdtemp replaces the six X in this buffer, which then holds the real name.
    QByteArray name = QFile::encodeName(QDir(parent).filePath(prefixOf(purpose) + AtomicFile::processMark() + QStringLiteral("XXXXXX")));
    // mkdtemp makes the folder 0700 whatever the umask: only this user reads the files.
    if (::mkdtemp(name.data()) == nullptr) {
        m_error = QStringLiteral("%1: %2").arg(parent, systemErrorText(errno));
        return;
    }
    m_path = QFile::decodeName(name);
}

PrivateTempFolder::~PrivateTempFolder()
{
    // An empty path would make QDir mean the current directory and delete that instead.
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString PrivateTempFolder::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

} // namespace platform
