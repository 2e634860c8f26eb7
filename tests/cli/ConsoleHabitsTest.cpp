// rdrendo-cli as a command line behaves: the long commands on a terminal (a
// pseudo-terminal here) and without one, with --verbose and --quiet; the control totals
// of the sample corporation's file against its items summed here; show and validate on
// a file the program wrote and on broken ones. Every run is the real program.

#include "CliRun.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fb = rdr::fb;
using clitest::RunResult;

namespace {

const QString kPassword = QStringLiteral("console habits pass");

class Installation {
public:
    Installation()
    {
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TORMEA_COMMON_APPDATA"), dir.filePath(QStringLiteral("appdata")));
        env.insert(QStringLiteral("TORMEA_REGISTRY"), dir.filePath(QStringLiteral("registry.ini")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("RDRENDO_PASSWORD"), kPassword);
        made = run({QStringLiteral("sample")});
    }
    RunResult run(const QStringList &arguments) const
    {
        return clitest::runProgram(QStringLiteral(RDRENDO_CLI_BINARY), arguments, env);
    }
    QString slot(int n) const { return dir.filePath(QStringLiteral("appdata/TormeaZaimu/data/%1").arg(n, 4, 10, QChar(u'0'))); }
    QString path(const QString &name) const { return dir.filePath(name); }
    /// A copy of slot from in slot to.
    void copySlot(int from, int to) const
    {
        QDir().mkpath(slot(to));
        for (const QString &name : QDir(slot(from)).entryList(QDir::Files))
            QFile::copy(slot(from) + u'/' + name, slot(to) + u'/' + name);
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    RunResult made;
};

struct TerminalRun {
    int exitCode = -1;
    QString screen; ///< everything written to the terminal, as written
};

// Runs the program with a pseudo-terminal as its standard input, output and error.
TerminalRun runOnTerminal(const QStringList &arguments, const QProcessEnvironment &env)
{
    std::vector<QByteArray> argBytes{QByteArray(RDRENDO_CLI_BINARY)};
    for (const QString &a : arguments)
        argBytes.push_back(QFile::encodeName(a));
    std::vector<QByteArray> envBytes;
    for (const QString &line : env.toStringList())
        envBytes.push_back(line.toLocal8Bit());
    std::vector<char *> argv, envp;
    for (QByteArray &b : argBytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    for (QByteArray &b : envBytes)
        envp.push_back(b.data());
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = 40;
    size.ws_col = 160;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    TerminalRun r;
    if (child < 0)
        return r;
    QByteArray seen;
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 1200;) {
        pollfd p{master, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready > 0) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                seen.append(buf, n);
                continue;
            }
            if (ended)
                break; // everything read: the terminal's other side is closed
        } else if (ready == 0) {
            ++waited;
            if (ended)
                break;
        }
        if (!ended && ::waitpid(child, &status, WNOHANG) == child)
            ended = true;
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(master);
    r.exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.screen = QString::fromUtf8(seen);
    return r;
}

// The terminal's output without the progress line's redraws ("\r...ESC[K"): the lines
// that stay on the screen.
QString linesThatStay(QString screen)
{
    screen.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    static const QRegularExpression redraw(QStringLiteral("\r[^\r\n]*?\x1b\\[K"));
    screen.remove(redraw);
    return screen;
}

// ---------------------------------------------------------------------------------
// The long commands

struct LongCommand {
    const char *name;
    /// Prepares the installation and gives the arguments of the run-th run (each run
    /// needs work to do: an update, say, has to find an old data set each time).
    std::function<QStringList(const Installation &, int run)> arguments;
    QString progressText; ///< what the progress line says
    QString resultLine;   ///< a line of the result on stdout
    bool toolLog;         ///< --verbose prints gbak's lines
};

void PrintTo(const LongCommand &c, std::ostream *os)
{
    *os << c.name;
}

class LongCommandTest : public ::testing::TestWithParam<LongCommand> {};

TEST_P(LongCommandTest, ShowsOneLineInPlaceOnATerminalAndOnlyItsResultsWithoutOne)
{
    const LongCommand &c = GetParam();
    const Installation inst;
    ASSERT_EQ(inst.made.exitCode, 0) << inst.made.errors.toStdString();

    // Without a terminal: only the result lines, on stdout.
    const RunResult plain = inst.run(c.arguments(inst, 0));
    ASSERT_EQ(plain.exitCode, 0) << plain.errors.toStdString();
    EXPECT_TRUE(plain.output.contains(c.resultLine)) << plain.output.toStdString();
    EXPECT_EQ(plain.errors, QString()) << "no progress and no tool lines without a terminal";

    // On a terminal: one line rewritten in place, gone when the work is done; what stays
    // on the screen is what the run without a terminal printed.
    const TerminalRun term = runOnTerminal(c.arguments(inst, 1), inst.env);
    ASSERT_EQ(term.exitCode, 0) << term.screen.toStdString();
    EXPECT_TRUE(term.screen.contains(u'\r' + c.progressText)) << term.screen.toStdString();
    EXPECT_TRUE(term.screen.contains(QStringLiteral("\r\x1b[K"))) << "the line is taken off at the end";
    static const QRegularExpression elapsed(QStringLiteral(" \\d+:\\d\\d\x1b\\[K"));
    EXPECT_TRUE(term.screen.contains(elapsed)) << "the line shows the time since the work began";
    EXPECT_FALSE(term.screen.contains(QStringLiteral("gbak:"))) << term.screen.toStdString();
    const QString stays = linesThatStay(term.screen);
    EXPECT_FALSE(stays.contains(c.progressText)) << stays.toStdString();
    EXPECT_TRUE(stays.contains(c.resultLine)) << stays.toStdString();
    EXPECT_EQ(stays.count(u'\n'), plain.output.count(u'\n')) << stays.toStdString();

    // --verbose: the log instead of the line.
    const RunResult verbose = inst.run(c.arguments(inst, 2) << QStringLiteral("--verbose"));
    ASSERT_EQ(verbose.exitCode, 0) << verbose.errors.toStdString();
    EXPECT_TRUE(verbose.output.contains(c.resultLine));
    EXPECT_TRUE(verbose.errors.contains(c.progressText)) << verbose.errors.toStdString();
    if (c.toolLog) {
        // gbak's lines as gbak wrote them (as many as the service's collector passes on).
        static const QRegularExpression gbakLine(QStringLiteral("^gbak:"), QRegularExpression::MultilineOption);
        EXPECT_TRUE(verbose.errors.contains(gbakLine)) << verbose.errors.toStdString();
    }

    // --quiet: nothing when all goes well.
    const RunResult quiet = inst.run(c.arguments(inst, 3) << QStringLiteral("--quiet"));
    EXPECT_EQ(quiet.exitCode, 0) << quiet.errors.toStdString();
    EXPECT_EQ(quiet.output, QString());
    EXPECT_EQ(quiet.errors, QString());
}

QStringList backupOf(const Installation &inst, int run)
{
    return {QStringLiteral("backup"), QStringLiteral("--data"), inst.slot(1), QStringLiteral("--out"),
            inst.path(QStringLiteral("backup-%1.fbk").arg(run))};
}

const LongCommand kLongCommands[] = {
    {"backup", backupOf, QStringLiteral("データベースを保存しています…"), QStringLiteral("データベースを保存しました。\n"), true},
    {"restore",
     [](const Installation &inst, int run) {
         const QString backup = inst.path(QStringLiteral("restore-%1.fbk").arg(run));
         inst.run(QStringList{QStringLiteral("backup"), QStringLiteral("--data"), inst.slot(1), QStringLiteral("--out"), backup});
         return QStringList{QStringLiteral("restore"), QStringLiteral("--data"), inst.slot(1), QStringLiteral("--in"), backup};
     },
     QStringLiteral("データベースを復元しています…"), QStringLiteral("データベースを復元しました。\n"), true},
    {"update",
     [](const Installation &inst, int run) {
         // The sample's data set of version 9.5.1, copied anew for each run.
         inst.copySlot(4, 30 + run);
         return QStringList{QStringLiteral("update"), QStringLiteral("--data"), inst.slot(30 + run)};
     },
     QStringLiteral("データの更新中です…"), QStringLiteral("データベースを更新しました。(Ver.10.0.0)\n"), false},
    {"export",
     [](const Installation &inst, int run) {
         return QStringList{QStringLiteral("export"), QStringLiteral("--data"), inst.slot(1), QStringLiteral("--operator"),
                            QStringLiteral("10"), QStringLiteral("--out"), inst.path(QStringLiteral("export-%1.xml").arg(run))};
     },
     QStringLiteral("連動データの作成中です…"), QStringLiteral("中間ファイルが作成されました。\n"), false},
    {"export_all",
     [](const Installation &inst, int run) {
         return QStringList{QStringLiteral("export-all"), QStringLiteral("--operator"), QStringLiteral("10"),
                            QStringLiteral("--out-dir"), inst.path(QStringLiteral("batch-%1").arg(run)), QStringLiteral("--only"),
                            QStringLiteral("1")};
     },
     QStringLiteral("[1/1] 0001 "), QStringLiteral("\texported\t"), false},
};

INSTANTIATE_TEST_SUITE_P(Commands, LongCommandTest, ::testing::ValuesIn(kLongCommands),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Control totals, show and validate

struct Sums {
    std::int64_t rows = 0, cost = 0, depreciation = 0, bookValue = 0;
};

// The items of the file summed with a pattern of their own: the row elements and the
// item elements read as text, without the program's reader.
Sums sumItems(const QString &text, const QString &row, const QString &cost, const QString &depreciation, const QString &bookValue)
{
    Sums s;
    const QRegularExpression rows(QStringLiteral("<%1 line=\"\\d+\">(.*?)</%1>").arg(row),
                                  QRegularExpression::DotMatchesEverythingOption);
    const auto item = [](const QString &body, const QString &name) -> std::int64_t {
        if (name.isEmpty())
            return 0;
        const QRegularExpression e(QStringLiteral("<%1>(-?\\d*)</%1>|<%1/>").arg(name));
        const QRegularExpressionMatch m = e.match(body);
        EXPECT_TRUE(m.hasMatch()) << name.toStdString();
        return m.captured(1).toLongLong();
    };
    for (auto it = rows.globalMatch(text); it.hasNext();) {
        const QString body = it.next().captured(1);
        ++s.rows;
        s.cost += item(body, cost);
        s.depreciation += item(body, depreciation);
        s.bookValue += item(body, bookValue);
    }
    return s;
}

class FileCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        inst = new Installation;
        ASSERT_EQ(inst->made.exitCode, 0) << inst->made.errors.toStdString();
        exported = inst->run({QStringLiteral("export"), QStringLiteral("--data"), inst->slot(1), QStringLiteral("--operator"),
                              QStringLiteral("10"), QStringLiteral("--out"), file()});
        ASSERT_EQ(exported.exitCode, 0) << exported.errors.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete inst;
        inst = nullptr;
    }
    static QString file() { return inst->path(QStringLiteral("corporation.xml")); }
    static QByteArray bytes()
    {
        QFile f(file());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    static QString writeFile(const char *name, const QByteArray &content)
    {
        const QString path = inst->path(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }

    static Installation *inst;
    static RunResult exported;
};

Installation *FileCommandsTest::inst = nullptr;
RunResult FileCommandsTest::exported;

TEST_F(FileCommandsTest, TheTotalsOfTheSampleCorporationAreTheSumsOfItsItems)
{
    const QString text = cp932::decode(bytes());
    struct Schedule {
        const char *key, *block, *row, *cost, *depreciation, *bookValue;
    };
    const Schedule schedules[] = {
        {"teigaku", "HJK160119", "TEIGAKU_MEISAI_19", "TEIGAKU_MEISAI_19_0700", "TEIGAKU_MEISAI_19_1400", "TEIGAKU_MEISAI_19_1000"},
        {"teiritu", "HJK160219", "TEIRITU_MEISAI_19", "TEIRITU_MEISAI_19_0700", "TEIRITU_MEISAI_19_1400", "TEIRITU_MEISAI_19_1000"},
        {"lease", "HJK160419", "LEASE_MEISAI", "LEASE_MEISAI_1700", "LEASE_MEISAI_2600", ""},
        {"kintou", "HJK160619", "KINTOUSHOUKYAKU_MEISAI", "KINTOUSHOUKYAKU_MEISAI_0300", "KINTOUSHOUKYAKU_MEISAI_0600", ""},
        {"shougaku", "HJK160719", "SHOUGAKU_MEISAI", "SHOUGAKU_MEISAI_0500", "SHOUGAKU_MEISAI_0700", ""},
        {"ikkatu", "HJK160819", "IKKATU_MEISAI", "IKKATU_MEISAI_0200", "IKKATU_MEISAI_0400", ""},
    };
    const RunResult shown = inst->run({QStringLiteral("show"), QStringLiteral("--format"), QStringLiteral("tsv"), file()});
    ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
    const QStringList lines = shown.output.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << shown.output.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("schedule\tblock\trows\tcost\tdepreciation\tbook_value"));

    // export-all's summary.tsv carries the same figures for the same data set.
    const QString batch = inst->path(QStringLiteral("batch"));
    const RunResult all = inst->run({QStringLiteral("export-all"), QStringLiteral("--operator"), QStringLiteral("10"),
                                     QStringLiteral("--out-dir"), batch, QStringLiteral("--only"), QStringLiteral("1")});
    ASSERT_EQ(all.exitCode, 0) << all.errors.toStdString();
    QFile summaryFile(batch + QStringLiteral("/summary.tsv"));
    ASSERT_TRUE(summaryFile.open(QIODevice::ReadOnly));
    const QStringList summary = QString::fromUtf8(summaryFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(summary.size(), 2);
    const QStringList header = summary[0].split(u'\t');
    const QStringList row = summary[1].split(u'\t');
    const auto column = [&](const QString &name) { return row.value(header.indexOf(name), QStringLiteral("(missing)")); };

    std::int64_t allRows = 0;
    for (size_t n = 0; n < std::size(schedules); ++n) {
        const Schedule &s = schedules[n];
        SCOPED_TRACE(s.key);
        const Sums sums = sumItems(text, QString::fromLatin1(s.row), QString::fromLatin1(s.cost), QString::fromLatin1(s.depreciation),
                                   QString::fromLatin1(s.bookValue));
        allRows += sums.rows;
        const QString bookValue = *s.bookValue ? QString::number(sums.bookValue) : QString();
        const QStringList expected{QString::fromLatin1(s.key), QString::fromLatin1(s.block), QString::number(sums.rows), QString::number(sums.cost), QString::number(sums.depreciation), bookValue};
        EXPECT_EQ(lines[qsizetype(n) + 1].split(u'\t'), expected);
        const QString key = QString::fromLatin1(s.key);
        EXPECT_EQ(column(key + QStringLiteral("_rows")), QString::number(sums.rows));
        EXPECT_EQ(column(key + QStringLiteral("_cost")), QString::number(sums.cost));
        EXPECT_EQ(column(key + QStringLiteral("_depreciation")), QString::number(sums.depreciation));
        EXPECT_EQ(column(key + QStringLiteral("_book_value")), bookValue);
    }
    EXPECT_GT(allRows, 10) << "the sample corporation has assets in every schedule";

    // The straight-line schedule's sums are those of the register itself.
    fb::ConnectParams p;
    p.user = QStringLiteral("TORMEA");
    fb::Attachment db = fb::Attachment::open(inst->slot(1) + QStringLiteral("/TMACC.FDB"), p);
    fb::Transaction t(db);
    fb::TransactionScope scope(t);
    const auto sql = fb::Statement(t, QStringLiteral("SELECT COUNT(*) AS N, CAST(SUM(ROUND(SYUTOKIN, 0)) AS BIGINT) AS C, "
                                                     "CAST(SUM(ROUND(SYOUKINKEI, 0)) AS BIGINT) AS D, "
                                                     "CAST(SUM(ROUND(MATUMISYOUKIN, 0)) AS BIGINT) AS B FROM KS_SISAN KS "
                                                     "INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE) WHERE KS.GSHOUHOU=1"))
                         .first();
    ASSERT_TRUE(sql);
    EXPECT_EQ(lines[1].split(u'\t').mid(2, 4), (QStringList{(*sql)[u"N"].toString(), (*sql)[u"C"].toString(), (*sql)[u"D"].toString(),
                                                             (*sql)[u"B"].toString()}));

    // export printed the same table for people: the straight-line line, with commas.
    const QString teigaku = lines[1].split(u'\t')[3];
    QString withCommas = teigaku;
    for (qsizetype i = withCommas.size() - 3; i > 0; i -= 3)
        withCommas.insert(i, u',');
    static const QRegularExpression spaces(QStringLiteral(" +"));
    EXPECT_TRUE(exported.output.contains(QStringLiteral("【明細の集計】"))) << exported.output.toStdString();
    const QString printed = exported.output.section(QStringLiteral("\n 定額法"), 1, 1).section(u'\n', 0, 0).simplified();
    EXPECT_EQ(printed.split(spaces).value(1), withCommas) << exported.output.toStdString();
}

TEST_F(FileCommandsTest, ShowAndValidateAnswerForTheWrittenFileAndForBrokenOnes)
{
    const QByteArray good = bytes();
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";
    QByteArray renamed = good;
    renamed.replace("<TEIGAKU_MEISAI_19_0700>", "<TEIGAKU_MEISAI_19_0701>").replace("</TEIGAKU_MEISAI_19_0700>", "</TEIGAKU_MEISAI_19_0701>");
    QByteArray notAnAmount = good;
    const qsizetype at = notAnAmount.indexOf("<TEIRITU_MEISAI_19_0700>") + qsizetype(std::strlen("<TEIRITU_MEISAI_19_0700>"));
    notAnAmount.insert(at, "12a");
    struct Case {
        const char *name;
        QString path;
        int showExit, validateExit;
        QString showSays, validateSays; // a piece of what each prints (stdout, else stderr)
    };
    const Case cases[] = {
        {"the file the export wrote", file(), 0, 0, QStringLiteral("【明細の集計】"), QStringLiteral("スキーマに合っています。")},
        {"cut in the middle", writeFile("cut.xml", good.left(good.size() / 2)), 2, 1, QStringLiteral("行目"),
         QStringLiteral("XML として完結していません")},
        {"an item the schema does not know", writeFile("renamed.xml", renamed), 0, 1, QStringLiteral("【明細の集計】"),
         QStringLiteral("TEIGAKU_MEISAI_19_0701")},
        {"an amount that is no number", writeFile("amount.xml", notAnAmount), 2, 1,
         QStringLiteral("TEIRITU_MEISAI_19_0700 の値「12a"), QStringLiteral("TEIRITU_MEISAI_19_0700")},
        {"not XML", writeFile("text.xml", "depreciation\n"), 2, 1, QStringLiteral("行目"), QStringLiteral("XML 宣言")},
        {"declared but empty", writeFile("declared.xml", declaration + "\r\n"), 2, 1, QStringLiteral("途中で終わっています"),
         QStringLiteral("完結していません")},
        {"no file", inst->path(QStringLiteral("none.xml")), 2, 2, QStringLiteral("開けません"), QStringLiteral("開けません")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult shown = inst->run({QStringLiteral("show"), c.path});
        EXPECT_EQ(shown.exitCode, c.showExit) << shown.errors.toStdString();
        EXPECT_TRUE((shown.output + shown.errors).contains(c.showSays)) << (shown.output + shown.errors).toStdString();
        const RunResult checked = inst->run({QStringLiteral("validate"), c.path});
        EXPECT_EQ(checked.exitCode, c.validateExit) << checked.errors.toStdString();
        EXPECT_TRUE((checked.output + checked.errors).contains(c.validateSays)) << (checked.output + checked.errors).toStdString();
    }

    // A schema given by --schema is the one used; one that is not there cannot check.
    const RunResult missingSchema = inst->run({QStringLiteral("validate"), QStringLiteral("--schema"),
                                               inst->path(QStringLiteral("none.xsd")), file()});
    EXPECT_EQ(missingSchema.exitCode, 2);
    EXPECT_TRUE(missingSchema.errors.contains(QStringLiteral("スキーマファイルがありません"))) << missingSchema.errors.toStdString();
    const RunResult givenSchema = inst->run({QStringLiteral("validate"), QStringLiteral("--schema"),
                                             QStringLiteral(RDR_TEST_SOURCE_DIR "/docs/intermediate-file-RC25.xsd"), file()});
    EXPECT_EQ(givenSchema.exitCode, 0) << givenSchema.errors.toStdString();
}

TEST_F(FileCommandsTest, WrongArgumentsAreSaidWithTheUsage)
{
    struct Case {
        QStringList arguments;
        QString says;
    };
    const Case cases[] = {
        {{QStringLiteral("show")}, QStringLiteral("中間ファイルを指定してください。")},
        {{QStringLiteral("show"), file(), file()}, QStringLiteral("余分な引数")},
        {{QStringLiteral("show"), QStringLiteral("--format"), QStringLiteral("json"), file()}, QStringLiteral("--format は text か tsv")},
        {{QStringLiteral("validate"), QStringLiteral("--schema")}, QStringLiteral("オプション --schema の値がありません。")},
        {{QStringLiteral("backup"), QStringLiteral("--data"), inst->slot(1), QStringLiteral("--out"), inst->path(QStringLiteral("x.fbk")),
          QStringLiteral("--loud")},
         QStringLiteral("オプション --loud はありません。")},
        {{QStringLiteral("export"), QStringLiteral("--data"), inst->slot(1), QStringLiteral("--operator"), QStringLiteral("10"),
          QStringLiteral("--out"), inst->path(QStringLiteral("x.xml")), QStringLiteral("--verbose"), QStringLiteral("--quiet")},
         QStringLiteral("--verbose と --quiet は同時に指定できません。")},
        {{QStringLiteral("check"), QStringLiteral("--data"), inst->slot(1)}, QStringLiteral("--data と --operator は --register と一緒に")},
        {{QStringLiteral("check"), QStringLiteral("--register"), QStringLiteral("--operator"), QStringLiteral("10")},
         QStringLiteral("--register には --data と --operator を指定してください。")},
        {{QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10"), QStringLiteral("--format"), QStringLiteral("xml")},
         QStringLiteral("--format は text、tsv か json です。")},
        {{QStringLiteral("list"), QStringLiteral("--operator"), QStringLiteral("10"), QStringLiteral("extra")}, QStringLiteral("余分な引数 extra")},
        {{QStringLiteral("sample"), QStringLiteral("--assets=0")}, QStringLiteral("--assets の値「0」は資産の数")},
        {{QStringLiteral("rebuild"), QStringLiteral("--data"), inst->slot(1)}, QStringLiteral("--data と --operator を指定してください。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const RunResult r = inst->run(c.arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errors.contains(c.says)) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("usage: rdrendo-cli ") + c.arguments.front())) << r.errors.toStdString();
        EXPECT_EQ(r.output, QString());
    }
    EXPECT_FALSE(QFile::exists(inst->path(QStringLiteral("x.fbk"))));
    EXPECT_FALSE(QFile::exists(inst->path(QStringLiteral("x.xml"))));
}

} // namespace
