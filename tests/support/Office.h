#pragma once
// An office for the tests: computers, each a process tree of its own with its own
// computer name (a UTS namespace), its own installation (local settings file, lock
// folder XDG_RUNTIME_DIR, working and data folders below its base) and, in
// client/server use, without sight of the data server's disk (a mount namespace in
// which the server's data root is an empty folder), so that whatever such a computer
// does with the data goes through the server. The programs of the build run there as
// a user runs them; a run can be stopped where the I/O shim says (SIGSTOP when it
// creates a file), looked at while it stands, let go or killed.
//
// Needs root for the namespaces (CI runs as root); officePermitted() says whether
// they can be made, and the tests skip with that message when they cannot.

#include "CliRun.h"
#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <optional>

#include <unistd.h>

namespace office {

namespace fb = rdr::fb;

inline QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The name of the computer the test itself runs on.
inline QString hostName()
{
    char buf[256] = {};
    gethostname(buf, sizeof buf - 1);
    return QString::fromLocal8Bit(buf);
}

/// Empty when computers of their own (UTS and mount namespaces) can be made here;
/// otherwise why not, for the skip message.
inline QString officeRefusal()
{
    static const QString refusal = [] {
        QProcess p;
        p.start(QStringLiteral("unshare"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                            QStringLiteral("hostname office-probe && mount -t tmpfs none /mnt")});
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QStringLiteral("computers of their own need UTS and mount namespaces (unshare -u -m as root), "
                                  "which are not permitted here: ")
                + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return QString();
    }();
    return refusal;
}

/// The claim file of a shared data set in its shared folder: its keys, empty when
/// there is none.
inline QMap<QString, QString> claimOf(const QString &sharedFolder, const QString &database = QStringLiteral("TMACC"))
{
    QMap<QString, QString> values;
    QFile f(sharedFolder + QStringLiteral("/.%1-holder").arg(database));
    if (!f.open(QIODevice::ReadOnly))
        return values;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    return values;
}

/// env with the I/O shim stopping the run (SIGSTOP) when it creates a file whose path
/// contains path; the test looks, then lets it go on or kills it.
inline QProcessEnvironment stoppingAt(QProcessEnvironment env, const QString &path)
{
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDR_IOFAULT_SHIM));
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    env.insert(QStringLiteral("RDR_IOFAULT"), QStringLiteral("create"));
    env.insert(QStringLiteral("RDR_IOFAULT_PATH"), path);
    env.insert(QStringLiteral("RDR_IOFAULT_SIGNAL"), QString::number(SIGSTOP));
    return env;
}

/// env with the I/O shim failing the creation of files whose path contains path.
inline QProcessEnvironment failingAt(QProcessEnvironment env, const QString &path, const QString &error)
{
    env = stoppingAt(env, path);
    env.remove(QStringLiteral("RDR_IOFAULT_SIGNAL"));
    env.insert(QStringLiteral("RDR_IOFAULT_ERRNO"), error);
    return env;
}

/// The temporary file beside target that a replacement of target writes first.
inline QString temporaryOf(const QString &target)
{
    const int slash = int(target.lastIndexOf(u'/'));
    return target.left(slash + 1) + u'.' + target.mid(slash + 1) + QStringLiteral("~rdrendo");
}

/// One computer of the office: its name, its installation below base and the folders
/// it does not see.
struct Computer {
    QString name; ///< its computer name; empty: the test's own computer
    QString base;
    QString password;
    QStringList hidden; ///< folders that are empty for it (the data server's disk)

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), base + QStringLiteral("/appdata"));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), base + QStringLiteral("/registry.ini"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base);
        env.insert(QStringLiteral("HOME"), base + QStringLiteral("/home"));
        // A computer's own temporary folder, as every computer has: the programs' work
        // files (the tools' logs among them) never meet another computer's.
        QDir().mkpath(base + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("TMPDIR"), base + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("RDRENDO_PASSWORD"), password);
        return env;
    }
    QString file(const QString &name) const { return base + u'/' + name; }
    QString dataRoot() const { return base + QStringLiteral("/appdata/TormeaZaimu"); }
    QString localSettings() const { return dataRoot() + QStringLiteral("/TmZaimu.ini"); }
    /// Its own data folder (the local installation's).
    QString data() const { return dataRoot() + QStringLiteral("/data"); }
    QString slot(int n) const { return data() + QStringLiteral("/%1").arg(n, 4, 10, QChar(u'0')); }

    /// A statement on its own system database (embedded; its installation is local).
    void systemSql(const QString &text, const QString &param = {}) const
    {
        fb::Attachment sys = openSystemDatabase();
        fb::Transaction t(sys);
        t.start();
        fb::Statement st(t, text);
        if (!param.isEmpty())
            st.set(QStringLiteral("P"), param);
        st.execute();
        t.commit();
    }
    /// One integer of its own catalogue row rec.
    int catalogueValue(int rec, const QString &column) const
    {
        const auto row = catalogueRow(rec, column);
        return row ? (*row)[u"V"].toInt() : -1;
    }
    QString catalogueText(int rec, const QString &column) const
    {
        const auto row = catalogueRow(rec, column);
        return row ? (*row)[u"V"].toString() : QString();
    }

private:
    fb::Attachment openSystemDatabase() const
    {
        fb::ConnectParams p;
        p.user = QStringLiteral("TORMEA");
        return fb::Attachment::open(data() + QStringLiteral("/TMSYS.FDB"), p);
    }
    /// Column (as V) of its own catalogue row rec, a snapshot that outlives the read.
    std::optional<fb::Row> catalogueRow(int rec, const QString &column) const
    {
        fb::Attachment sys = openSystemDatabase();
        fb::Transaction t(sys);
        fb::TransactionScope scope(t);
        return fb::Statement(t, QStringLiteral("SELECT %1 AS V FROM DATALIST WHERE REC=%2").arg(column).arg(rec)).first();
    }
};

/// A program of the build running on a computer, in a process group of its own. With
/// go set (an environment variable RDR_GO naming a file), it waits for that file before
/// the program starts, so that several computers start at one moment.
class Process {
public:
    Process(const Computer &pc, const QString &program, const QStringList &arguments, QProcessEnvironment env)
    {
        // The tests kill these programs: each keeps the engine's shared lock and trace
        // memory in a folder of its own. One killed while it held that memory's mutex
        // would leave it locked for good, and every process sharing the folder (the
        // computer's next run, the test's own checks) would wait on it. The database
        // files stay protected: the engine holds an open one exclusively.
        if (!env.contains(QStringLiteral("FIREBIRD_LOCK"))) {
            static int next = 0;
            const QString locks = pc.base + QStringLiteral("/engine-locks-%1").arg(++next);
            QDir().mkpath(locks);
            env.insert(QStringLiteral("FIREBIRD_LOCK"), locks);
        }
        m_process.setProcessEnvironment(env);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        if (pc.name.isEmpty() && pc.hidden.isEmpty() && !env.contains(QStringLiteral("RDR_GO"))) {
            m_process.start(program, arguments);
        } else {
            QString script;
            for (const QString &folder : pc.hidden)
                script += QStringLiteral("mount -t tmpfs -o mode=700 office-hidden '%1' && ").arg(folder);
            if (!pc.name.isEmpty())
                script += QStringLiteral("hostname '%1' && ").arg(pc.name);
            if (env.contains(QStringLiteral("RDR_GO")))
                script += QStringLiteral("while [ ! -e \"$RDR_GO\" ]; do sleep 0.005; done && ");
            script += QStringLiteral("exec \"$0\" \"$@\"");
            m_process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("sh"),
                                                                   QStringLiteral("-c"), script, program}
                                                           + arguments);
        }
        m_process.waitForStarted(30000);
    }
    ~Process()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid(), SIGCONT);
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    /// The process: the program itself (unshare and the shell exec into it).
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    /// True once the process stands stopped; false when it ended or the time ran out.
    bool waitUntilStopped(int ms = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && m_process.state() != QProcess::NotRunning) {
            // unshare forks the program as its child: the stopped one is either.
            for (const qint64 p : processes()) {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
                if (stat.open(QIODevice::ReadOnly)) {
                    const QByteArray text = stat.readAll();
                    const qsizetype close = text.lastIndexOf(')');
                    if (close > 0 && text.mid(close + 2, 1) == "T")
                        return true;
                }
            }
            m_process.waitForFinished(5);
        }
        return false;
    }
    void signal(int signal) const
    {
        for (const qint64 p : processes())
            ::kill(pid_t(p), signal);
    }
    void signalGroup(int signal) const { ::kill(-pid(), signal); }
    clitest::RunResult finish(int ms = 120000)
    {
        clitest::RunResult r;
        if (!m_process.waitForFinished(ms) && m_process.state() != QProcess::NotRunning)
            return r;
        r.exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        r.output = QString::fromUtf8(m_process.readAllStandardOutput());
        r.errors = QString::fromUtf8(m_process.readAllStandardError());
        return r;
    }
    QProcess &process() { return m_process; }

private:
    /// The started process and its children (unshare's program, when it forked one).
    QList<qint64> processes() const
    {
        QList<qint64> all{pid()};
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid()));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray &c : children.readAll().split(' '))
                if (!c.trimmed().isEmpty())
                    all.append(c.trimmed().toLongLong());
        return all;
    }

    QProcess m_process;
};

/// rdrendo-cli on pc with arguments, to its end.
inline clitest::RunResult cli(const Computer &pc, const QStringList &arguments, const QProcessEnvironment &env)
{
    Process run(pc, QStringLiteral(RDRENDO_CLI_BINARY), arguments, env);
    return run.finish();
}
inline clitest::RunResult cli(const Computer &pc, const QStringList &arguments)
{
    return cli(pc, arguments, pc.environment());
}

} // namespace office
