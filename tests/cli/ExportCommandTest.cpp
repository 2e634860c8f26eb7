// "rdrendo-cli export" (and backup, restore) run as a user runs it, on a sample installation made by
// "rdrendo-cli sample": the file, the texts of the refusals, and what the run leaves
// behind (no logon record, the data set marked free).

#include "CliRun.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"
#include "platform/Environment.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessMark.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace fb = rdr::fb;

namespace {

// The sample run receives this through RDRENDO_PASSWORD just as the later exports do, so the same
// value that sets up the installation also has to log its operators on.
const QString kPassword = QStringLiteral("export-test pass");

using clitest::RunResult;

// One sample installation serves the whole suite, and what a test changes in it stays for the
// tests after it. Slots 1 to 4 come from the sample run and are the source of the copies. A test
// that alters a data set therefore works on a copy in a slot of its own; 5 to 7 and 9 to 18 are
// taken. A new test needs another free number.
class ExportCommandTest : public ::testing::Test {
protected:
    // Runs the sample command once. A failure here is fatal, since the tests read the data sets it
    // makes.
    static void SetUpTestSuite()
    {
        // The folder must exist before the first run, because the default environment takes its
        // paths from root.
        root = new QTemporaryDir;
        const RunResult made = run({QStringLiteral("sample")});
        ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also deletes the folder with the installation and the output
        // files in it.
        delete root;
        root = nullptr;
    }

    // Needs root to be set. As the default argument of run and exportSlot it is evaluated anew at
    // each call, so a test can change its own copy without touching another's.
    static QProcessEnvironment environment(bool withPassword = true) { return environmentAt(root->path(), withPassword); }

    // The environment of an installation made below base.
    static QProcessEnvironment environmentAt(const QString &base, bool withPassword = true)
    {
        // Starts from the environment of the test process, so settings such as PATH or sanitizer
        // options reach the command. The entries below then point its data, registry, runtime and
        // home folders under base, away from those of the user running the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), base + QStringLiteral("/appdata"));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), base + QStringLiteral("/registry.ini"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base);
        env.insert(QStringLiteral("HOME"), base + QStringLiteral("/home"));
        // A UTF-8 locale, since the paths and texts the tests compare hold Japanese characters.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // Without a password the variable is removed, not merely left alone: one inherited from
        // the caller's shell would otherwise stand in for the missing password.
        if (withPassword)
            env.insert(QStringLiteral("RDRENDO_PASSWORD"), kPassword);
        else
            env.remove(QStringLiteral("RDRENDO_PASSWORD"));
        return env;
    }

    // Runs the built command and hands back its exit code, output and errors. The tests expect 0
    // for success, 1 for a notice or for findings of the register check, and 2 for a refusal,
    // failure or interrupt.
    static RunResult run(const QStringList &arguments, const QProcessEnvironment &env = environment())
    {
        return clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY), arguments, env);
    }

    static QString slot(int n) { return slotAt(root->path(), n); }
    static QString slotAt(const QString &base, int n)
    {
        // The slot number is padded with zeros to four digits: 1 gives the folder 0001 and 12
        // gives 0012.
        return base + QStringLiteral("/appdata/TormeaZaimu/data/%1").arg(n, 4, 10, QChar(u'0'));
    }
    // The name is read as Latin-1, so it must be plain ASCII. Files of all tests share this one
    // folder, and a name used twice would meet the other test's file.
    static QString out(const char *name) { return root->filePath(QString::fromLatin1(name)); }

    // A file the run created is checked against the schema of the intermediate file.
    static RunResult exportSlot(int n, const QString &op, const QString &file, const QProcessEnvironment &env = environment())
    {
        // Data sets are found below root only. A test with an installation elsewhere has to call
        // run with the full folder itself.
        const RunResult r = run({QStringLiteral("export"), QStringLiteral("--data"), slot(n), QStringLiteral("--operator"), op,
                                 QStringLiteral("--out"), file},
                                env);
        // A refused run need not leave a file, so the schema is checked on success only. EXPECT is
        // used because ASSERT returns without a value and cannot stand in a function that returns
        // a result.
        if (r.exitCode == 0) {
            EXPECT_TRUE(IsValidIntermediateFile(file));
        }
        return r;
    }

public: // for the batch's helper below
    // Opens a database file directly, beside the command, to prepare data or to look at what a run
    // left. Let the attachment go out of scope before starting a run on the same database, as the
    // tests do with a block of their own.
    static fb::Attachment open(const QString &path)
    {
        fb::ConnectParams p;
        p.user = QStringLiteral("TORMEA");
        return fb::Attachment::open(path, p);
    }

    // Owned by the suite: made in SetUpTestSuite, deleted in TearDownTestSuite and null outside
    // these two.
    static QTemporaryDir *root;
};

QTemporaryDir *ExportCommandTest::root = nullptr;

} // namespace

// Follows the plain successful run from the printed text through the file to the state left in the
// system database and in the data set's ini file.
TEST_F(ExportCommandTest, TheSampleCorporationIsExportedAndLeftFree)
{
    const QString file = out("corporation.xml");
    const RunResult r = exportSlot(1, QStringLiteral("10"), file);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // Only the start of the text and the line with the path are compared, so the details between
    // them may change without breaking the test.
    EXPECT_TRUE(r.output.startsWith(QStringLiteral("【連動元情報】\n 会社名        : ")));
    EXPECT_TRUE(r.output.contains(QStringLiteral("【中間ﾌｧｲﾙ】\n ") + file));

    clitest::expectSampleIntermediateFile(file);

    // The operator is logged off and the data set is marked free again.
    fb::Attachment sys = open(root->filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB")));
    fb::Transaction t(sys);
    fb::TransactionScope scope(t);
    auto row = fb::Statement(t, QStringLiteral("SELECT COUNT(*) AS N FROM LOGONUSERLIST")).first();
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[u"N"].toInt(), 0);
    // The information file is looked up by its extension, and exactly one is expected. entryList
    // gives bare names, so the folder is put in front again below.
    const QStringList infoFiles = QDir(slot(1)).entryList({QStringLiteral("*.ini")}, QDir::Files);
    ASSERT_EQ(infoFiles.size(), 1);
    const platform::ProfileFile info(slot(1) + u'/' + infoFiles.front());
    // Status 1 means free. The operator's code must be gone as well, or the data set would still
    // name a user.
    EXPECT_EQ(info.readString(u"DATASTS", u"STATUS"), QStringLiteral("1"));
    EXPECT_FALSE(info.hasKey(u"DATASTS", u"OPCODE"));
}

// Each case breaks one condition of an otherwise valid export and expects exit code 2 and the text
// for that condition. An operator code below ten gets the same text as a wrong password.
TEST_F(ExportCommandTest, RefusalsEndWithTheWizardsTextsAndNoFile)
{
    struct Case {
        const char *name;
        int slot;
        QString op;
        bool withPassword;
        QString password;
        QString text;
    };
    // Slot 4 holds data of an older version, operator 20 has no right on slot 2, and slot 99 has
    // no folder. In the case without a password the message has to name the variable to set.
    const std::vector<Case> cases = {
        {"oldData", 4, QStringLiteral("10"), true, kPassword, QStringLiteral("このプログラムで処理できるデータバージョンに達していません。")},
        {"noRight", 2, QStringLiteral("20"), true, kPassword, QStringLiteral("このデータを扱う権限がありません。")},
        {"wrongPassword", 1, QStringLiteral("10"), true, QStringLiteral("wrong"), QStringLiteral("コードまたはパスワードが違います。")},
        {"codeBelowTen", 1, QStringLiteral("9"), true, kPassword, QStringLiteral("コードまたはパスワードが違います。")},
        {"noPassword", 1, QStringLiteral("10"), false, QString(), QStringLiteral("RDRENDO_PASSWORD")},
        {"noDataSet", 99, QStringLiteral("10"), true, kPassword, QStringLiteral("データの接続に失敗しました。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = environment(c.withPassword);
        // environment has already put in the valid password; the case's own replaces it here. For
        // noPassword the variable must stay absent, because an empty one would be a different
        // case.
        if (c.withPassword)
            env.insert(QStringLiteral("RDRENDO_PASSWORD"), c.password);
        // A file name for each case, so that a file left by one case cannot upset the check of the
        // next.
        const QString file = out(c.name);
        const RunResult r = exportSlot(c.slot, c.op, file, env);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errors.contains(c.text)) << r.errors.toStdString();
        EXPECT_FALSE(QFile::exists(file));
    }
}

// Tries targets that must never be overwritten: a FIFO, a folder, the data set's own database, a
// database elsewhere, a file among the data and one directly in the root folder. Each must be
// refused and be found afterwards as it was before.
TEST_F(ExportCommandTest, OutputThatIsNoPlainFileOrLiesAmongTheDataIsRefused)
{
    // A data set of its own: a run that wrongly replaced its database must not harm
    // the other tests' data.
    const QString data = root->filePath(QStringLiteral("appdata/TormeaZaimu/data/0007"));
    QDir().mkpath(data);
    for (const QString &name : QDir(slot(1)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(slot(1) + u'/' + name, data + u'/' + name));
    const QString fifo = out("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = out("a-folder");
    QDir().mkpath(folder);
    // This copy lies outside the data folder, so the refusal has to come from the file being a
    // database and not from where it is.
    const QString otherDatabase = out("elsewhere.fdb");
    ASSERT_TRUE(QFile::copy(slot(1) + QStringLiteral("/TMACC.FDB"), otherDatabase));
    // The process id keeps the name apart from that of another test run on the same machine, since
    // the root folder is shared by all of them.
    const QString inRoot = QStringLiteral("/rdrendo-export-test-%1.xml").arg(::getpid());

    struct Case {
        const char *name;
        QString target;
        QString text;
    };
    const Case cases[] = {
        {"fifo", fifo, QStringLiteral("指定された中間ファイルは通常のファイルではありません。")},
        {"folder", folder, QStringLiteral("指定された中間ファイルは通常のファイルではありません。")},
        {"ownDatabase", data + QStringLiteral("/TMACC.FDB"), QStringLiteral("会計データのフォルダには中間ファイルを作成できません。")},
        {"otherDatabase", otherDatabase, QStringLiteral("指定された中間ファイルはデータベースです。")},
        {"systemDataFolder", root->filePath(QStringLiteral("appdata/TormeaZaimu/data/out.xml")),
         QStringLiteral("会計データのフォルダには中間ファイルを作成できません。")},
        {"inRoot", inRoot, QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing a file gives its name a new inode; a refused target keeps its own.
        struct stat before {};
        // stat fails for a target that does not exist, which makes existed false. That is the
        // normal state of systemDataFolder and inRoot; for these two the check is that no file
        // appears.
        const bool existed = ::stat(QFile::encodeName(c.target).constData(), &before) == 0;
        // Calls run and not exportSlot: after a wrong success exportSlot would go on to validate
        // the target as an intermediate file, and one of the targets is a FIFO.
        const RunResult r = run({QStringLiteral("export"), QStringLiteral("--data"), data, QStringLiteral("--operator"),
                                 QStringLiteral("10"), QStringLiteral("--out"), c.target});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errors.contains(c.text)) << r.errors.toStdString();
        struct stat after {};
        const bool exists = ::stat(QFile::encodeName(c.target).constData(), &after) == 0;
        EXPECT_EQ(exists, existed);
        // Inode and type are compared only when there is something on both sides. The type catches
        // a FIFO or folder that has become a plain file.
        if (existed && exists) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the target was replaced";
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        }
    }
    // Matters only when the refusal failed and the user may write to the root folder; the
    // temporary folder's clean-up does not reach this file.
    QFile::remove(inRoot);
}

// A write error that shows up only at sync must still end in exit code 2, with no message of
// success and no temporary file left behind.
TEST_F(ExportCommandTest, AFailedSyncOfTheOutputFailsTheRun)
{
    // The output folder's file system reports an error only at sync, as NFS and CIFS
    // report write-back errors (tests/support/IoFaultShim.cpp makes the call fail).
    QTemporaryDir folder(root->filePath(QStringLiteral("sync-XXXXXX")));
    const QString file = folder.filePath(QStringLiteral("out.xml"));
    struct Case {
        const char *calls;
        bool oldFileKept;
    };
    // When syncing the file fails, the old file must still be there. When syncing the folder
    // fails, its content is not checked: that sync belongs after the rename, when the new file may
    // already have taken the old one's name.
    for (const Case &c : {Case{"fsync", true}, Case{"dirsync", false}}) {
        SCOPED_TRACE(c.calls);
        {
            // Written again in each round, as the round before may have replaced it. The block
            // closes the file, and so flushes it, before the command starts.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("old file");
        }
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDR_IOFAULT_SHIM));
        // In a build with AddressSanitizer the preloaded shim comes before the sanitizer's
        // runtime, which then refuses to start unless this check is off. The option is appended,
        // so options already set stay in force.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("RDR_IOFAULT"), QString::fromLatin1(c.calls));
        // Limits the fault to the output folder. The databases lie outside it and go on working,
        // so the run gets as far as saving the file.
        env.insert(QStringLiteral("RDR_IOFAULT_PATH"), folder.path());
        const RunResult r = exportSlot(1, QStringLiteral("10"), file, env);
        EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("中間ファイルを保存できませんでした。"))) << r.errors.toStdString();
        // The cause, an input/output error, has to appear beside the general text about saving.
        EXPECT_TRUE(r.errors.contains(QStringLiteral("入出力エラー"))) << r.errors.toStdString();
        // The message of success must not be printed before the syncs are through; a user who saw
        // it would take the file for saved.
        EXPECT_FALSE(r.output.contains(QStringLiteral("中間ファイルが作成されました。")));
        if (c.oldFileKept) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("old file"));
        }
        // Hidden files are listed too, because a temporary file whose name begins with a dot would
        // otherwise go unnoticed.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.xml")});
    }
}

// Two rounds run short of space in two different places and must give the same text. The first
// fails below the output folder, the second below TMPDIR while the output folder can still be
// written.
TEST_F(ExportCommandTest, AFullDiskIsCalledAFullDisk)
{
    // The disk fills up under the output file, or under the temporary folder where a run
    // on a long register keeps schedule rows for later (a short one keeps them in memory).
    QTemporaryDir folder(root->filePath(QStringLiteral("full-XXXXXX")));
    QTemporaryDir temporary(root->filePath(QStringLiteral("tmp-XXXXXX")));
    // A complete second installation with its own data and registry. Its 8000 assets make the
    // register long enough to use the temporary folder, while the shared sample stays small for
    // the other tests.
    QTemporaryDir longRegister(root->filePath(QStringLiteral("long-XXXXXX")));
    const QProcessEnvironment longEnv = environmentAt(longRegister.path());
    const RunResult made = run({QStringLiteral("sample"), QStringLiteral("--assets"), QStringLiteral("8000")}, longEnv);
    ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    // full is the folder where writing fails, and env and data belong together: an installation's
    // environment must go with a data set of the same installation.
    const struct Case {
        QString full;
        QProcessEnvironment env;
        QString data;
    } cases[] = {
        {folder.path(), environment(), slot(1)},
        {temporary.path(), longEnv, slotAt(longRegister.path(), 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.full.toStdString());
        QProcessEnvironment env = c.env;
        // Set in both rounds, so the runs differ only in which folder is full and which
        // installation they use.
        env.insert(QStringLiteral("TMPDIR"), temporary.path());
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDR_IOFAULT_SHIM));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("RDR_IOFAULT"), QStringLiteral("write"));
        // Picks the error that writing reports. ENOSPC is the system's code for a full disk, and
        // the message has to say so instead of calling it a general input/output error.
        env.insert(QStringLiteral("RDR_IOFAULT_ERRNO"), QStringLiteral("ENOSPC"));
        env.insert(QStringLiteral("RDR_IOFAULT_PATH"), c.full);
        const QString file = folder.filePath(QStringLiteral("out.xml"));
        // exportSlot would look below root, but the second round's data lies in the other
        // installation.
        const RunResult r = run({QStringLiteral("export"), QStringLiteral("--data"), c.data, QStringLiteral("--operator"),
                                 QStringLiteral("10"), QStringLiteral("--out"), file},
                                env);
        EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("ディスクの空き容量が不足しています"))) << r.errors.toStdString();
        // No file was there before, so neither a partial file nor an empty one may appear under
        // the final name.
        EXPECT_FALSE(QFile::exists(file));
    }
}

// The signal must lead to an orderly end: exit code 2, the text about the interruption, the old
// file unchanged, no temporary file, and the logon and the data set released.
TEST_F(ExportCommandTest, AnInterruptStopsTheRunReleasesTheDataAndKeepsTheOldFile)
{
    // Ctrl-C or SIGTERM arriving while the run writes the intermediate file (the shim
    // sends it the moment the file's temporary twin is created).
    QTemporaryDir folder(root->filePath(QStringLiteral("interrupt-XXXXXX")));
    const QString file = folder.filePath(QStringLiteral("out.xml"));
    // Both signals must be handled alike. The second round also starts from what the first one
    // left, so a lock not released would show there already.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("old file");
        }
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDR_IOFAULT_SHIM));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("RDR_IOFAULT"), QStringLiteral("create"));
        env.insert(QStringLiteral("RDR_IOFAULT_PATH"), folder.path());
        // The signal travels as its number, 2 for SIGINT and 15 for SIGTERM on Linux.
        env.insert(QStringLiteral("RDR_IOFAULT_SIGNAL"), QString::number(signal));
        const RunResult r = exportSlot(1, QStringLiteral("10"), file, env);
        EXPECT_EQ(r.exitCode, 2) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("中断しました"))) << r.errors.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old file"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.xml")});

        // The operator is logged off and the data set is free again.
        fb::Attachment sys = open(root->filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB")));
        fb::Transaction t(sys);
        fb::TransactionScope scope(t);
        EXPECT_EQ(fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")).first()->at(0).toInt(), 0);
        const QStringList infoFiles = QDir(slot(1)).entryList({QStringLiteral("*.ini")}, QDir::Files);
        ASSERT_EQ(infoFiles.size(), 1);
        const platform::ProfileFile info(slot(1) + u'/' + infoFiles.front());
        EXPECT_EQ(info.readString(u"DATASTS", u"STATUS"), QStringLiteral("1"));
        EXPECT_FALSE(info.hasKey(u"DATASTS", u"OPCODE"));
    }
    // Nothing is left that would stop the next run.
    const RunResult next = exportSlot(1, QStringLiteral("10"), file);
    EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
}

// The test plays the terminal: it holds the master side, waits for the prompt, types Ctrl-C and
// compares the echo setting before and after. The terminal's settings outlive the program, so one
// that simply died would leave the user typing blind.
TEST_F(ExportCommandTest, CtrlCAtThePasswordPromptGivesTheTerminalItsEchoBack)
{
    // The command run at a terminal (a pseudo-terminal here), the user pressing Ctrl-C
    // while it waits for the password.
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Without the password variable the command has to ask for it at the terminal.
    QStringList envLines = environment(/*withPassword*/ false).toStringList();
    // envBytes owns the text and envp only points into it. The vector is filled completely before
    // pointers are taken, and it must live until execve has been called.
    std::vector<QByteArray> envBytes;
    for (const QString &line : envLines)
        envBytes.push_back(line.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &b : envBytes)
        envp.push_back(b.data());
    // execve finds the end of the list by this null pointer; the argument list below needs one
    // too.
    envp.push_back(nullptr);
    std::vector<QByteArray> argBytes = {QByteArray(RDRENDO_CLI_BINARY), "export", "--data", QFile::encodeName(slot(1)),
                                        "--operator", "10", "--out", QFile::encodeName(out("prompt.xml"))};
    std::vector<char *> argv;
    for (QByteArray &b : argBytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    // The argument and environment lists are ready before the fork, so the child makes nothing but
    // system calls until execve. After a fork in a process with several threads, allocating memory
    // in the child could block for ever.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child needs a session of its own before it can take the slave as its controlling
    // terminal. Without one, Ctrl-C would not become a signal for it. Exit code 127 tells a failed
    // execve from the command's own codes.
    if (child == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Wait for the prompt.
    QByteArray seen;
    // At most 600 rounds of 100 ms, about a minute. The bytes are collected over the rounds,
    // because one read may bring only part of the prompt and may even cut a UTF-8 character in
    // two.
    for (int waited = 0; waited < 600 && !seen.contains(QStringLiteral("パスワード").toUtf8()); ++waited) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                seen.append(buf, n);
        }
    }
    ASSERT_TRUE(seen.contains(QStringLiteral("パスワード").toUtf8())) << seen.toStdString();
    // The parent keeps the slave open for this. The settings belong to the terminal and not to a
    // descriptor, so they show what the child has set.
    termios during {};
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
    // Expects echo to be off by the time the prompt can be read; a program that printed the prompt
    // first would leave a moment in which typed characters show.
    EXPECT_FALSE(during.c_lflag & ECHO) << "the password is typed without echo";

    // Byte 3 written to the master is what the key sends. The terminal turns it into SIGINT for
    // the foreground process group, which is the child's.
    ASSERT_EQ(::write(master, "\x03", 1), 1); // Ctrl-C
    int status = 0;
    // Waits at most about 30 seconds and keeps reading meanwhile, since a child blocked on a full
    // terminal buffer could not exit. If the time runs out, status is still 0, which reads as a
    // normal exit with code 0, and the comparison with 2 below fails.
    for (int waited = 0; waited < 300 && ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[256];
            (void)::read(master, buf, sizeof buf);
        }
    }
    // The program has to catch the signal and exit by itself. Ended by the signal, it would have
    // had no chance to restore the echo.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    termios after {};
    // Works although the child is gone, because the parent's own slave descriptor keeps the
    // terminal alive.
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO) << "the terminal was left without echo";
    ::close(master);
    ::close(slave);
}

// An empty register is neither success nor refusal: the run gives a notice, returns 1 and writes
// no file.
TEST_F(ExportCommandTest, ARegisterWithoutAssetsStopsWithTheNoticeAndResultOne)
{
    // A copy of the corporation with its register emptied.
    const QString copy = root->filePath(QStringLiteral("appdata/TormeaZaimu/data/0005"));
    QDir().mkpath(copy);
    for (const QString &name : QDir(slot(1)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(slot(1) + u'/' + name, copy + u'/' + name));
    {
        // The block ends the connection before the export starts. The deletion has to be committed
        // too, or the run would still see the assets.
        fb::Attachment db = open(copy + QStringLiteral("/TMACC.FDB"));
        fb::Transaction t(db);
        t.start();
        t.executeImmediate(QStringLiteral("DELETE FROM KS_SISAN"));
        t.commit();
    }
    const QString file = out("empty.xml");
    const RunResult r = exportSlot(5, QStringLiteral("10"), file);
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("情報: 対象の減価償却資産が登録されていません。"))) << r.errors.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

// Each case gets a slot of its own, as the update changes the data set for good.
TEST_F(ExportCommandTest, ADataSetWithoutItsFiscalPeriodIsRefused)
{
    // Copies of the corporation whose fiscal period is unset: empty, or the zero date
    // that stands for "unset" in the accounting data.
    struct Case {
        const char *name;
        int slot;
        QString update;
    };
    // In zeroEnd the start of the period stays valid and only its end is unset, so one missing
    // date must be enough for the refusal.
    const Case cases[] = {
        {"empty", 9, QStringLiteral("UPDATE ACCDEF1 SET KISHU=NULL, KIMATU=NULL")},
        {"zeroDate", 10, QStringLiteral("UPDATE ACCDEF1 SET KISHU='1899-12-30', KIMATU='1899-12-30'")},
        {"zeroEnd", 11, QStringLiteral("UPDATE ACCDEF1 SET KIMATU='1899-12-30'")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = root->filePath(QStringLiteral("appdata/TormeaZaimu/data/%1").arg(c.slot, 4, 10, QChar(u'0')));
        QDir().mkpath(copy);
        for (const QString &name : QDir(slot(1)).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(slot(1) + u'/' + name, copy + u'/' + name));
        {
            fb::Attachment db = open(copy + QStringLiteral("/TMACC.FDB"));
            fb::Transaction t(db);
            t.start();
            t.executeImmediate(c.update);
            t.commit();
        }
        const QString file = out(c.name);
        const RunResult r = exportSlot(c.slot, QStringLiteral("10"), file);
        EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("会計期間が設定されていません。"))) << r.errors.toStdString();
        EXPECT_FALSE(QFile::exists(file));
    }
}

// A database that cannot be read must give the text of a failed connection, and the run must leave
// its finding in the data set's ini file.
TEST_F(ExportCommandTest, ADamagedDataSetIsVerifiedAndMarkedBrokenAsTheWizardDoes)
{
    // A copy of the corporation whose pages past the header are overwritten.
    const QString copy = root->filePath(QStringLiteral("appdata/TormeaZaimu/data/0006"));
    QDir().mkpath(copy);
    for (const QString &name : QDir(slot(1)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(slot(1) + u'/' + name, copy + u'/' + name));
    {
        QFile f(copy + QStringLiteral("/TMACC.FDB"));
        // ReadWrite keeps the content and the length of the file; opening it for writing only
        // would empty it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 pageSize = 8192;
        // Starts at byte 32768, so pages 0 to 3 stay as they are and the file can still be
        // recognised as a database. In a file of ten pages, pages 4 to 9 would be overwritten.
        for (qint64 offset = 4 * pageSize; offset < f.size(); offset += pageSize) {
            ASSERT_TRUE(f.seek(offset));
            ASSERT_EQ(f.write(QByteArray(pageSize, char(0x5A))), pageSize);
        }
    }
    const QString file = out("damaged.xml");
    const RunResult r = exportSlot(6, QStringLiteral("10"), file);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("データの接続に失敗しました。"))) << r.errors.toStdString();
    EXPECT_FALSE(QFile::exists(file));

    // The verification the failed connection started marked the data set broken.
    const QStringList infoFiles = QDir(copy).entryList({QStringLiteral("*.ini")}, QDir::Files);
    ASSERT_EQ(infoFiles.size(), 1);
    const platform::ProfileFile info(copy + u'/' + infoFiles.front());
    // Status 10 marks the data set broken, in contrast to the 1 of a free one.
    EXPECT_EQ(info.readString(u"DATASTS", u"STATUS"), QStringLiteral("10"));
}

// Reads the list once for the chief operator 10 and once for the restricted operator 20, and
// compares the column that says whether the operator may use a data set.
TEST_F(ExportCommandTest, TheListShowsTheSampleDataSetsAndWhichEachOperatorMayUse)
{
    struct Listed {
        QString name, folder, version, status, usable;
    };
    // Runs the list as tab-separated text and returns its rows by slot number. Should two lines
    // carry the same number, the later one wins.
    auto listFor = [&](const char *op) {
        const RunResult r = run({QStringLiteral("list"), QStringLiteral("--operator"), QString::fromLatin1(op),
                                 QStringLiteral("--format"), QStringLiteral("tsv")});
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        std::map<int, Listed> rows;
        // Drops the empty piece after the last line break. The columns below are split without
        // this option, so an empty column keeps its place.
        const QStringList lines = r.output.split(u'\n', Qt::SkipEmptyParts);
        // value gives an empty string when there is no output at all, so the test reports a
        // difference where an index would go out of range.
        EXPECT_EQ(lines.value(0), QStringLiteral("slot\tchild\tcode\tname\tterm\tperiod\tfolder\tversion\tstatus\tlock\tusable"));
        for (const QString &line : lines.mid(1)) {
            const QStringList f = line.split(u'\t');
            // A line without exactly 11 columns is left out. Its slot is then missing from the
            // map, and at throws for it below.
            if (f.size() == 11)
                rows[f[0].toInt()] = {f[3], f[6], f[7], f[8], f[10]};
        }
        return rows;
    };
    const auto chief = listFor("10");
    ASSERT_GE(chief.size(), 120u) << "the empty slots are listed too";
    EXPECT_EQ(chief.at(1).name, QStringLiteral("トルメア商事"));
    EXPECT_EQ(chief.at(1).folder, slot(1));
    EXPECT_EQ(chief.at(1).status, QStringLiteral("－"));
    EXPECT_EQ(chief.at(4).name, QStringLiteral("旧データ工業（9版）"));
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(chief.at(s).usable, QStringLiteral("yes")) << s;
    // An earlier test may have filled the folder of slot 5, but it made no entry in the catalogue,
    // so the slot still counts as empty here.
    EXPECT_TRUE(chief.at(5).name.isEmpty() || chief.at(5).name == QStringLiteral("空き領域"));

    // The restricted operator holds a right on the corporation's head office only.
    const auto clerk = listFor("20");
    // A right on the head office alone is not enough for a data set with branches.
    EXPECT_EQ(clerk.at(1).usable, QStringLiteral("no")) << "the corporation also has a branch";
    EXPECT_EQ(clerk.at(2).usable, QStringLiteral("no"));

    // The same in JSON for scripts.
    const RunResult json = run({QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10"),
                                QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_TRUE(json.output.contains(QStringLiteral("\"name\": \"トルメア商事\""))) << json.output.left(400).toStdString();
}

// Runs the same export twice on a shared data set. With the operator's automation off it must be
// refused and leave the lock alone; with it on, the run fetches the data, exports it and stores it
// back.
TEST_F(ExportCommandTest, ASharedDataSetIsFetchedExportedAndStoredBackWhenTheOperatorAutomatesIt)
{
    // The corporation kept on a shared folder and assigned to slot 12 of this computer.
    const QString shared = root->filePath(QStringLiteral("share/Y/sv0001"));
    QDir().mkpath(shared);
    for (const QString &name : QDir(slot(1)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(slot(1) + u'/' + name, shared + u'/' + name));
    // Runs one statement on the system database and commits it. The connection is closed on
    // return, before a command is started.
    const auto sql = [&](const QString &text, const QString &param = {}) {
        fb::Attachment sys = open(root->filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB")));
        fb::Transaction t(sys);
        t.start();
        fb::Statement st(t, text);
        // A parameter is bound only if one is given, as the statements for the automation have no
        // P. The folder is passed this way and so needs no quoting in the SQL text.
        if (!param.isEmpty())
            st.set(QStringLiteral("P"), param);
        st.execute();
        t.commit();
    };
    // Turns row 12 of the catalogue into a network entry that points to the shared folder and is
    // not locked.
    sql(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, KYOYULOCK=0, ENTTEXT='共有の法人', PASNAME=:P WHERE REC=12"), shared);
    // Opens a new connection for each reading, so it sees what the command has committed in the
    // meantime.
    const auto kyoyuLock = [&] {
        fb::Attachment sys = open(root->filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB")));
        fb::Transaction t(sys);
        fb::TransactionScope scope(t);
        return (*fb::Statement(t, QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=12")).first())[u"KYOYULOCK"].toInt();
    };
    // Changes only the lowest bit of RESERVE4: 4 becomes 5 when switched on, and 5 becomes 4 again
    // with the mask -2. COALESCE is needed because a bit operation on NULL gives NULL. The
    // operator is found by the last four digits of the stored code, so 100000010 matches operator
    // 10.
    const auto setAutomation = [&](bool on) {
        sql(on ? QStringLiteral("UPDATE SYSDEF SET RESERVE4=BIN_OR(COALESCE(RESERVE4,0),1) WHERE MOD(OPCODE,10000)=10")
               : QStringLiteral("UPDATE SYSDEF SET RESERVE4=BIN_AND(COALESCE(RESERVE4,0),-2) WHERE MOD(OPCODE,10000)=10"));
    };

    // The operator fetches by hand: the command does not fetch by itself.
    setAutomation(false);
    const QString refused = out("shared-refused.xml");
    RunResult r = exportSlot(12, QStringLiteral("10"), refused);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("このデータは共有取得が行われていません。"))) << r.errors.toStdString();
    EXPECT_FALSE(QFile::exists(refused));
    // The refused run must not have taken the lock on the shared data.
    EXPECT_EQ(kyoyuLock(), 0);

    setAutomation(true);
    const QString file = out("shared.xml");
    r = exportSlot(12, QStringLiteral("10"), file);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    clitest::expectSampleIntermediateFile(file);
    // Stored back: released on both sides, the same database on both.
    EXPECT_EQ(kyoyuLock(), 0);
    // The shared side has two marks, one for the sharing and one for the use, and both must be
    // back at 1.
    const platform::ProfileFile sharedInfo(shared + QStringLiteral("/TMACC.ini"));
    EXPECT_EQ(sharedInfo.readString(u"DATASTS", u"SHARE_STATUS"), QStringLiteral("1"));
    EXPECT_EQ(sharedInfo.readString(u"DATASTS", u"STATUS"), QStringLiteral("1"));
    QFile here(slot(12) + QStringLiteral("/TMACC.FDB")), there(shared + QStringLiteral("/TMACC.FDB"));
    ASSERT_TRUE(here.open(QIODevice::ReadOnly) && there.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so a difference does not print two whole databases.
    EXPECT_TRUE(here.readAll() == there.readAll());
    // The system database is shared by the suite, so the setting is put back for the tests that
    // follow.
    setAutomation(false);
}

// Saves a copy, spoils it, restores it and proves by an export that the sample's content is back.
// Then it tries two restores that must fail without harm to the database.
TEST_F(ExportCommandTest, ADataSetIsSavedAndRestoredByTheCommandsAndExportsAfterwards)
{
    const QString copy = slot(13);
    QDir().mkpath(copy);
    for (const QString &name : QDir(slot(1)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(slot(1) + u'/' + name, copy + u'/' + name));
    const QString saved = out("slot13.fbk");
    RunResult r = run({QStringLiteral("backup"), QStringLiteral("--data"), copy, QStringLiteral("--out"), saved});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray backup = file.readAll();
    file.close();
    // The backup ends in a block of text behind the binary data. The search runs from the end,
    // because the same bytes could also turn up earlier. A result of -1 means there is no block,
    // and 0 would mean there is no backup in front of it.
    const qsizetype marker = backup.lastIndexOf("## OrvantiZone\r\n");
    ASSERT_GT(marker, 0);
    // Only the part from the marker on is decoded, since the binary data before it is not CP932
    // text.
    EXPECT_TRUE(cp932::decode(backup.mid(marker)).contains(QStringLiteral("SHOUGOU=株式会社")));

    // The books change, then the saved state comes back; the saved file stays as it was.
    {
        fb::Attachment db = open(copy + QStringLiteral("/TMACC.FDB"));
        fb::Transaction t(db);
        t.start();
        // With the register empty an export would end with code 1, so the successful export
        // further down shows that the restore really brought the rows back.
        t.executeImmediate(QStringLiteral("DELETE FROM KS_SISAN"));
        t.commit();
    }
    r = run({QStringLiteral("restore"), QStringLiteral("--data"), copy, QStringLiteral("--in"), saved});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // Read again after the restore and compared byte for byte, which catches a restore that
    // changes its own source.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == backup);
    file.close();
    const QString exported = out("restored.xml");
    r = exportSlot(13, QStringLiteral("10"), exported);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    clitest::expectSampleIntermediateFile(exported);

    // Open in a program of another computer: refused, nothing touched.
    {
        // Writes the marks that a program on another computer would leave. flush brings them to
        // the disk before the command reads the file.
        platform::ProfileFile info(copy + QStringLiteral("/TMACC.ini"));
        info.writeString(u"DATASTS", u"STATUS", QStringLiteral("2"));
        info.writeString(u"DATASTS", u"PCNAME", QStringLiteral("pc-other"));
        ASSERT_TRUE(info.flush());
    }
    r = run({QStringLiteral("restore"), QStringLiteral("--data"), copy, QStringLiteral("--in"), saved});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。")))
        << r.errors.toStdString();

    // A file that is no backup fails the restore and leaves the database whole.
    {
        platform::ProfileFile info(copy + QStringLiteral("/TMACC.ini"));
        // Free again, so that the next restore is stopped by the bad file and not by the mark of
        // use.
        info.writeString(u"DATASTS", u"STATUS", QStringLiteral("1"));
        ASSERT_TRUE(info.flush());
    }
    const QString junk = out("junk.fbk");
    {
        QFile j(junk);
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
        j.write(QByteArray(100000, 'j'));
    }
    r = run({QStringLiteral("restore"), QStringLiteral("--data"), copy, QStringLiteral("--in"), junk});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("データベースのリストアに失敗しました。"))) << r.errors.toStdString();
    // The export has to work after the failed restore, which it could not if the old database had
    // been removed or half overwritten.
    r = exportSlot(13, QStringLiteral("10"), exported);
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
}

// Takes a data set of an older version from the refusal through the update to a successful export,
// then compares its structure with that of a new one.
TEST_F(ExportCommandTest, AnOldDataSetIsUpdatedToTheNewestTablesAndThenExports)
{
    // A copy of the sample's data set of data version 9.5.1.
    const QString copy = slot(14);
    QDir().mkpath(copy);
    for (const QString &name : QDir(slot(4)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(slot(4) + u'/' + name, copy + u'/' + name));
    const QString file = out("old.xml");
    RunResult r = exportSlot(14, QStringLiteral("10"), file);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("このプログラムで処理できるデータバージョンに達していません。"))) << r.errors.toStdString();

    r = run({QStringLiteral("update"), QStringLiteral("--data"), copy});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.output.startsWith(QStringLiteral("会計データ 9.5.1 → 10.0.0\n"))) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("  Ver.10.0.0  完了\n")));
    // A second update finds nothing to do. It must say so and still end with 0, so a script may
    // run it without asking first.
    r = run({QStringLiteral("update"), QStringLiteral("--data"), copy});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("更新は必要ありません。")));

    r = exportSlot(14, QStringLiteral("10"), file);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();

    // The same tables and columns as a data set made new at 10.0.0.
    const auto columns = [&](const QString &folder) {
        fb::Attachment db = open(folder + QStringLiteral("/TMACC.FDB"));
        fb::Transaction t(db);
        fb::TransactionScope scope(t);
        fb::Statement st(t, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME)||'.'||TRIM(RDB$FIELD_NAME) AS C FROM RDB$RELATION_FIELDS "
                                           "WHERE RDB$SYSTEM_FLAG=0 ORDER BY 1"));
        QStringList names;
        fb::ResultSet rs = st.open();
        while (rs.next())
            names << rs.row()[u"C"].toString();
        return names;
    };
    const QStringList fresh = columns(slot(1));
    // Shows that the query finds something at all; two empty lists would be equal as well.
    EXPECT_TRUE(fresh.contains(QStringLiteral("KS_SISAN.TEIRITU250")));
    EXPECT_EQ(columns(copy), fresh);
}

// ---------------------------------------------------------------------------------
// The year-end batch and the register check

namespace {

// A copy of the medical corporation (no branches) in slot n, named name in the catalogue,
// open to the restricted operator 20; change runs on its database.
void medicalCopy(const QString &from, const QString &to, int n, const QString &name,
                 const QString &change, fb::Attachment (*open)(const QString &), const QString &system)
{
    // Does its work in two steps: the files and the operator's rights in the copy first, then the
    // entry in the catalogue. Copying the files alone would leave the slot without the name that
    // the batch uses.
    QDir().mkpath(to);
    for (const QString &file : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(from + u'/' + file, to + u'/' + file));
    {
        fb::Attachment db = open(to + QStringLiteral("/TMACC.FDB"));
        fb::Transaction t(db);
        t.start();
        // The stored code ends in the operator's number, so 100000020 is operator 20. Both rows go
        // into the copy only, and slot 3 keeps its own rights.
        t.executeImmediate(QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (100000020, ' ')"));
        t.executeImmediate(QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE, LICENSE) VALUES (100000020, ' ', 1)"));
        // Runs in the same transaction as the rights, so one commit makes both visible.
        if (!change.isEmpty())
            t.executeImmediate(change);
        t.commit();
    }
    fb::Attachment sys = open(system);
    fb::Transaction t(sys);
    t.start();
    // An update, so the row of slot n must already exist; for a missing one nothing would change
    // and no error would be raised. N is used twice in the statement but set once.
    fb::Statement st(t, QStringLiteral("UPDATE DATALIST SET ENTTEXT=:N, SHOUGOU=:N, DATATYPE=3, CODETYPE=1, VER_MAJOR=10, "
                                       "VER_MINOR1=2, VER_MINOR2=0, VER_TEXT='10.2' WHERE REC=:REC"));
    st.set(QStringLiteral("N"), name).set(QStringLiteral("REC"), n).execute();
    t.commit();
}

} // namespace

// Five data sets cover the possible results: slot 1 is skipped for want of a right, slot 4 for its
// version, 15 is exported, 16 gives a notice and 17 fails. No result may keep the batch from going
// on to the next data set.
TEST_F(ExportCommandTest, TheBatchExportsWhatItMaySkipsTheRestAndLeavesNothingInUse)
{
    const QString system = root->filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB"));
    // The slash in the name is deliberate input: the name becomes part of a file name, where a
    // slash would mean a folder.
    medicalCopy(slot(3), slot(15), 15, QStringLiteral("青葉会/本院"), {}, &ExportCommandTest::open, system);
    medicalCopy(slot(3), slot(16), 16, QStringLiteral("資産なし"), QStringLiteral("DELETE FROM KS_SISAN"),
                &ExportCommandTest::open, system);
    medicalCopy(slot(3), slot(17), 17, QStringLiteral("日付なし"),
                QStringLiteral("UPDATE KS_SISAN SET SYUTODATE=NULL WHERE GSHOUHOU=1"), &ExportCommandTest::open, system);
    const QString dir = out("batch");
    const RunResult r = run({QStringLiteral("export-all"), QStringLiteral("--operator"), QStringLiteral("20"),
                             QStringLiteral("--out-dir"), dir, QStringLiteral("--only"), QStringLiteral("1,4,15,16,17")});
    // The run returns 2 although one data set was exported, so the code tells the caller that
    // something failed.
    EXPECT_EQ(r.exitCode, 2) << r.errors.toStdString();
    QStringList lines = r.output.split(u'\n', Qt::SkipEmptyParts);
    // The heading and one line for each of the five chosen data sets.
    ASSERT_EQ(lines.size(), 6) << r.output.toStdString();
    const auto field = [&](int line, int column) { return lines[line].split(u'\t').value(column); };
    EXPECT_EQ(field(1, 0), QStringLiteral("0001"));
    EXPECT_EQ(field(1, 2), QStringLiteral("skipped"));
    EXPECT_EQ(field(1, 3), QStringLiteral("このデータを扱う権限がありません。"));
    EXPECT_EQ(field(2, 2), QStringLiteral("skipped"));
    EXPECT_TRUE(field(2, 3).startsWith(QStringLiteral("データバージョン9.5.1は連動できません。")));
    EXPECT_EQ(field(3, 2), QStringLiteral("exported"));
    // The slash has become an underscore, and the slot number in front keeps data sets of the same
    // name apart.
    EXPECT_EQ(field(3, 5), dir + QStringLiteral("/0015-青葉会_本院.xml"));
    EXPECT_EQ(field(3, 4), QStringLiteral("1/1/0/0/1/0"));
    clitest::expectSampleIntermediateFile(field(3, 5));
    EXPECT_EQ(field(4, 2), QStringLiteral("notice"));
    EXPECT_TRUE(field(4, 3).contains(QStringLiteral("対象の減価償却資産が登録されていません。"))) << field(4, 3).toStdString();
    EXPECT_EQ(field(5, 2), QStringLiteral("failed"));
    EXPECT_TRUE(field(5, 3).contains(QStringLiteral("取得年月が設定されていません。"))) << field(5, 3).toStdString();
    EXPECT_TRUE(field(5, 3).contains(QStringLiteral("資産名:"))) << field(5, 3).toStdString();
    // The notice and the failure leave no file, so only the one export and the summary are in the
    // folder.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{QStringLiteral("0015-青葉会_本院.xml"), QStringLiteral("summary.tsv")}));
    QFile summary(dir + QStringLiteral("/summary.tsv"));
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    // The summary on disk must be the same text as the one printed, heading included.
    EXPECT_EQ(QString::fromUtf8(summary.readAll()), r.output);

    // Nothing stays in use, and the operator is logged off.
    for (int n : {1, 15, 16, 17}) {
        // The default of 1 counts a data set whose ini file has no status as free.
        const platform::ProfileFile info(slot(n) + QStringLiteral("/TMACC.ini"));
        EXPECT_EQ(info.readString(u"DATASTS", u"STATUS", QStringLiteral("1")), QStringLiteral("1")) << n;
    }
    fb::Attachment sys = open(system);
    fb::Transaction t(sys);
    fb::TransactionScope scope(t);
    EXPECT_EQ((*fb::Statement(t, QStringLiteral("SELECT COUNT(*) AS N FROM LOGONUSERLIST")).first())[u"N"].toInt(), 0);
}

TEST_F(ExportCommandTest, TheRegisterCheckNamesEveryAssetThatWouldStopTheExport)
{
    const QString copy = slot(18);
    QDir().mkpath(copy);
    for (const QString &name : QDir(slot(1)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(slot(1) + u'/' + name, copy + u'/' + name));
    {
        fb::Attachment db = open(copy + QStringLiteral("/TMACC.FDB"));
        fb::Transaction t(db);
        t.start();
        // Three assets without their acquisition date, one of a method outside 1 to 6.
        t.executeImmediate(QStringLiteral("UPDATE KS_SISAN SET SYUTODATE=NULL WHERE REC IN "
                                          "(SELECT FIRST 1 REC FROM KS_SISAN WHERE GSHOUHOU=1 ORDER BY REC)"));
        t.executeImmediate(QStringLiteral("UPDATE KS_SISAN SET SYUTODATE=NULL WHERE REC IN "
                                          "(SELECT FIRST 1 REC FROM KS_SISAN WHERE GSHOUHOU=2 ORDER BY REC)"));
        t.executeImmediate(QStringLiteral("UPDATE KS_SISAN SET SYUTODATE='1899-12-30' WHERE REC IN "
                                          "(SELECT FIRST 1 REC FROM KS_SISAN WHERE GSHOUHOU=6 ORDER BY REC)"));
        t.executeImmediate(QStringLiteral("UPDATE KS_SISAN SET GSHOUHOU=9 WHERE REC IN "
                                          "(SELECT FIRST 1 REC FROM KS_SISAN WHERE GSHOUHOU=4 ORDER BY REC)"));
        t.commit();
    }
    const RunResult r = run({QStringLiteral("check"), QStringLiteral("--register"), QStringLiteral("--data"), copy,
                             QStringLiteral("--operator"), QStringLiteral("10")});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    const QStringList lines = r.output.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << r.output.toStdString();
    int stopping = 0;
    for (const QString &line : lines.mid(0, 4)) {
        const QStringList f = line.split(u'\t');
        ASSERT_EQ(f.size(), 5) << line.toStdString();
        if (f[3] == QStringLiteral("stops")) {
            ++stopping;
            EXPECT_EQ(f[4], QStringLiteral("取得年月が設定されていません。"));
            EXPECT_FALSE(f[1].isEmpty());
        } else {
            EXPECT_EQ(f[2], QStringLiteral("9"));
            EXPECT_TRUE(f[4].startsWith(QStringLiteral("償却方法(9)")));
        }
    }
    EXPECT_EQ(stopping, 3);
    EXPECT_EQ(lines.last(), QStringLiteral("連動を止める資産が 3 件、ほかに対象外または不完全な資産が 1 件あります。"));
}

// An interrupt ends the whole batch and not just the current data set, but the summary is still
// written and everything in use is released.
TEST_F(ExportCommandTest, ABatchStoppedByCtrlCReleasesItsDataSetAndLogsOff)
{
    // Ctrl-C arrives the moment the first intermediate file is being written.
    QTemporaryDir folder(root->filePath(QStringLiteral("batch-interrupt-XXXXXX")));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(RDR_IOFAULT_SHIM));
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    env.insert(QStringLiteral("RDR_IOFAULT"), QStringLiteral("create"));
    // Here the value is the beginning of the first output file's name and not a folder, so writing
    // the summary in the same folder does not set off the signal.
    env.insert(QStringLiteral("RDR_IOFAULT_PATH"), QStringLiteral("0001-"));
    env.insert(QStringLiteral("RDR_IOFAULT_SIGNAL"), QString::number(SIGINT));
    const RunResult r = run({QStringLiteral("export-all"), QStringLiteral("--operator"), QStringLiteral("10"),
                             QStringLiteral("--out-dir"), folder.path(), QStringLiteral("--only"), QStringLiteral("1,3")},
                            env);
    EXPECT_EQ(r.exitCode, 2) << r.errors.toStdString();
    const QStringList lines = r.output.split(u'\n', Qt::SkipEmptyParts);
    // The heading and the interrupted data set. Slot 3 was also asked for but has no line, because
    // the batch did not get to it.
    ASSERT_EQ(lines.size(), 2) << r.output.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0001\tトルメア商事\tfailed\t中断しました。")));
    // The summary is the only file, so neither the unfinished export nor its temporary file
    // remains.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("summary.tsv")});
    const platform::ProfileFile info(slot(1) + QStringLiteral("/TMACC.ini"));
    EXPECT_EQ(info.readString(u"DATASTS", u"STATUS"), QStringLiteral("1"));
    fb::Attachment sys = open(root->filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB")));
    fb::Transaction t(sys);
    fb::TransactionScope scope(t);
    EXPECT_EQ(fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")).first()->at(0).toInt(), 0);
}

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

// Another program's in-use mark (the accounting product's without a holder, another
// computer's, a live process's here) refuses the export before the data set is opened,
// with the data selection's text, and the mark stays byte for byte.
TEST_F(ExportCommandTest, ADataSetMarkedInUseByAnotherProgramIsRefusedAndItsMarkKept)
{
    const QString system = root->filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB"));
    medicalCopy(slot(3), slot(19), 19, QStringLiteral("使用中"), {}, &ExportCommandTest::open, system);
    const QString info = slot(19) + QStringLiteral("/TMACC.ini");
    const platform::ProcessMark self = platform::currentProcessMark();
    struct Holder {
        const char *name;
        QString pc, pid, start; // empty pc: no holder keys
    };
    const Holder holders[] = {
        {"the accounting product", {}, {}, {}},
        {"another computer", QStringLiteral("OTHER-PC"), QStringLiteral("4242"), QStringLiteral("boot/4242")},
        {"a live process here", platform::computerName(), QString::number(self.pid), self.start},
    };
    for (const Holder &h : holders) {
        SCOPED_TRACE(h.name);
        {
            platform::ProfileFile f(info);
            f.writeInteger(u"DATASTS", u"STATUS", 2);
            f.writeInteger(u"DATASTS", u"OPCODE", 100000010);
            f.writeString(u"DATASTS", u"OPERATOR", QStringLiteral("経理担当"));
            for (const auto &[key, value] : {std::pair{u"PCNAME", h.pc}, {u"PROCESSID", h.pid}, {u"PROCESSSTART", h.start}}) {
                if (h.pc.isEmpty())
                    f.deleteKey(u"DATASTS", key);
                else
                    f.writeString(u"DATASTS", key, value);
            }
            ASSERT_TRUE(f.flush()) << f.errorText().toStdString();
        }
        const QByteArray before = fileBytes(info);
        const QString file = out("in-use.xml");
        const RunResult r = exportSlot(19, QStringLiteral("20"), file);
        EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("このデータは使用中のため処理が行えません。"))) << r.errors.toStdString();
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(fileBytes(info), before) << "the mark was changed";
    }
}

// A line break would reach a file the run writes as a line of its own: in --out (into
// Radomis.ini), in the data set's list name (into TMACC.ini), in a catalogue name (into
// summary.tsv). Each is refused and the files stay as they were.
TEST_F(ExportCommandTest, LineBreaksInValuesAreRefusedAndTheFilesKeptAsTheyWere)
{
    const QString system = root->filePath(QStringLiteral("appdata/TormeaZaimu/data/TMSYS.FDB"));
    medicalCopy(slot(3), slot(20), 20, QStringLiteral("改行名"),
                QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='名前' || ASCII_CHAR(13) || ASCII_CHAR(10) || '[DATASTS]' || "
                               "ASCII_CHAR(13) || ASCII_CHAR(10) || 'STATUS=9' WHERE REC=1"),
                &ExportCommandTest::open, system);
    medicalCopy(slot(3), slot(21), 21, QStringLiteral("行") + QChar(u'\n') + QStringLiteral("0099\t偽物\texported"), {},
                &ExportCommandTest::open, system);
    // The run that fills Radomis.ini first, so that there is something to keep.
    ASSERT_EQ(exportSlot(1, QStringLiteral("10"), out("before.xml")).exitCode, 0);
    const QString radomis = root->filePath(QStringLiteral("appdata/TormeaZaimu/ini/Radomis.ini"));
    ASSERT_TRUE(QFile::exists(radomis));
    const QString batch = out("crlf-batch");
    QDir().mkpath(batch);
    {
        QFile old(batch + QStringLiteral("/summary.tsv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("slot\tname\n0001\told run\n");
    }

    struct Row {
        const char *name;
        QStringList arguments;
        QString text; // in what the run says
        QString kept; // the file that must stay as it was
    };
    const Row rows[] = {
        {"--out", {QStringLiteral("export"), QStringLiteral("--data"), slot(1), QStringLiteral("--operator"), QStringLiteral("10"),
                   QStringLiteral("--out"), out("x.xml") + QStringLiteral("\r\n[EVIL]\r\nEXPORTFILE=/etc/passwd")},
         QStringLiteral("--out の値に改行文字 (CR/LF) があります。"), radomis},
        {"list name", {QStringLiteral("export"), QStringLiteral("--data"), slot(20), QStringLiteral("--operator"), QStringLiteral("20"),
                       QStringLiteral("--out"), out("listname.xml")},
         QStringLiteral("改行文字 (CR/LF)"), slot(20) + QStringLiteral("/TMACC.ini")},
        {"catalogue name", {QStringLiteral("export-all"), QStringLiteral("--operator"), QStringLiteral("20"), QStringLiteral("--out-dir"),
                            batch, QStringLiteral("--only"), QStringLiteral("21")},
         QStringLiteral("name 列の値"), batch + QStringLiteral("/summary.tsv")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray before = fileBytes(row.kept);
        const RunResult r = run(row.arguments);
        EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
        EXPECT_TRUE(r.errors.contains(row.text)) << r.errors.toStdString();
        EXPECT_FALSE(r.output.contains(QStringLiteral("0099"))) << "a row nobody wrote";
        EXPECT_EQ(fileBytes(row.kept), before);
        EXPECT_FALSE(fileBytes(slot(20) + QStringLiteral("/TMACC.ini")).contains("STATUS=9"));
    }
    EXPECT_FALSE(QFile::exists(out("x.xml")));
    EXPECT_FALSE(QFile::exists(out("listname.xml")));
}

// An empty --only names no data set; it is refused, never taken for "every data set".
TEST_F(ExportCommandTest, AnEmptySlotListIsRefused)
{
    for (const QString &only : {QString(), QStringLiteral(","), QStringLiteral(" , ")}) {
        const QString dir = out("only-empty");
        const RunResult r = run({QStringLiteral("export-all"), QStringLiteral("--operator"), QStringLiteral("10"),
                                 QStringLiteral("--out-dir"), dir, QStringLiteral("--only"), only});
        EXPECT_EQ(r.exitCode, 2) << only.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("にスロット番号がありません。"))) << r.errors.toStdString();
        EXPECT_TRUE(r.output.isEmpty()) << r.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir)) << "nothing was exported";
    }
}

// Copies started together: one runs, every other one says in Japanese that a copy is
// running, also when it lost the race between testing for the running copy and taking
// the lock itself; the system's "Resource temporarily unavailable" never reaches anybody.
TEST_F(ExportCommandTest, ASecondCopySaysThatTheProgramIsRunning)
{
    const int rounds = qEnvironmentVariableIntValue("RDR_CLI_SECOND_COPY_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("RDR_CLI_SECOND_COPY_ROUNDS")
                           : 6;
    constexpr int copies = 6;
    int ran = 0, refused = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> started;
        for (int i = 0; i < copies; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(environment());
            p->setStandardInputFile(QProcess::nullDevice());
            p->start(QStringLiteral(RDRENDO_CLI_BINARY), {QStringLiteral("check")});
            started.push_back(std::move(p));
        }
        for (auto &p : started) {
            ASSERT_TRUE(p->waitForFinished(60000));
            const QString errors = QString::fromUtf8(p->readAllStandardError());
            EXPECT_FALSE(errors.contains(QStringLiteral("Resource temporarily unavailable"))) << errors.toStdString();
            EXPECT_FALSE(errors.contains(QStringLiteral("排他制御用のファイルを作成できません"))) << errors.toStdString();
            if (p->exitCode() == 0) {
                ++ran;
            } else {
                ++refused;
                EXPECT_TRUE(errors.contains(QStringLiteral("アプリケーションは既に起動しています。"))) << errors.toStdString();
            }
        }
    }
    std::printf("%d rounds of %d copies: %d ran, %d were told a copy runs\n", rounds, copies, ran, refused);
    EXPECT_GT(ran, 0);

    // And plainly: while this process holds the program's mutex, a copy refuses.
    qputenv("XDG_RUNTIME_DIR", root->path().toUtf8());
    platform::NamedMutex held;
    ASSERT_TRUE(held.create(QStringLiteral("RADOMIS_RENDO"))) << held.errorText().toStdString();
    const RunResult r = run({QStringLiteral("check")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("アプリケーションは既に起動しています。"))) << r.errors.toStdString();
    EXPECT_FALSE(held.heldElsewhere());
}
