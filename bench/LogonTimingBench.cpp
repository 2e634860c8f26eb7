// Benchmark of the logon check's timing (embedded engine, the installed UDR module):
// how long the logon procedure takes to refuse an unknown operator code, a wrong
// password of a real operator, and any password of an operator without one, and how
// the answers for one code slow down as its failures go on. The refusals should take
// the same time, so that the answer time does not tell which codes exist.
//
//   rdr-logon-bench [TRIES]      (default 9; prints the median of each case in ms)

#include "firebird/OperatorPassword.h"
#include "firebird/Schema.h"
#include "firebird/Statement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace fb = rdr::fb;

namespace {

fb::ConnectParams params()
{
    fb::ConnectParams p;
    p.user = QStringLiteral("TORMEA");
    return p;
}

int logon(fb::Attachment &db, int code, const QString &password)
{
    fb::Transaction t(db);
    t.start();
    fb::Statement st(t, QStringLiteral("SELECT NUM FROM LOGONUSERTEST('bench-pc', 10000, :OPCODE, 2, :PASWORD)"));
    const int num = st.set(QStringLiteral("OPCODE"), code).set(QStringLiteral("PASWORD"), password).first()->at(0).toInt();
    t.rollback();
    return num;
}

double elapsedMs(fb::Attachment &db, int code, const QString &password)
{
    QElapsedTimer timer;
    timer.start();
    logon(db, code, password);
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int tries = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("tmaccdef.fdb"));
    fb::createDatabase(database, fb::DatabaseKind::System, params());
    fb::Attachment db = fb::Attachment::open(database, params());
    {
        fb::Transaction t(db);
        t.start();
        fb::Statement add(t, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) "
                                            "VALUES (10000, :OPCODE, 'bench', 1, :PASWORD)"));
        add.set(QStringLiteral("OPCODE"), 10).set(QStringLiteral("PASWORD"), fb::hashOperatorPassword(QStringLiteral("right")))
            .execute();
        add.set(QStringLiteral("OPCODE"), 30).set(QStringLiteral("PASWORD"), QString()).execute();
        t.commit();
    }
    logon(db, 10, QStringLiteral("right")); // warm up (first use prepares the engine and module)

    // Each case uses fresh codes or succeeds in between, so no failure slowdown mixes in.
    struct Case {
        const char *name;
        int code;
        QString password;
        QString right; // logs the code on afterwards, which forgets its failures
    };
    const Case cases[] = {
        {"known code, wrong password", 10, QStringLiteral("wrong"), QStringLiteral("right")},
        {"unknown code", 99, QStringLiteral("wrong"), QString()},
        {"operator without password", 30, QStringLiteral("wrong"), QString()},
        {"known code, right password", 10, QStringLiteral("right"), QStringLiteral("right")},
    };
    for (const Case &c : cases) {
        std::vector<double> times;
        for (int i = 0; i < tries; ++i) {
            const int code = c.code == 99 ? 1000 + i : c.code; // unknown codes: a new one each time
            times.push_back(elapsedMs(db, code, c.password));
            if (c.code != 99)
                logon(db, code, c.right);
        }
        std::printf("%-30s %8.1f ms\n", c.name, median(times));
    }

    std::printf("failures of one code in a row:");
    for (int i = 0; i < 7; ++i)
        std::printf(" %.0f", elapsedMs(db, 10, QStringLiteral("wrong")));
    std::printf(" ms\n");
    db.detach();
    return 0;
}
