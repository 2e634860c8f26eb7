#pragma once
// Shared by the data-store tests: the recording message service, a data installation in
// a temporary folder (system database, company data sets below DATA/<slot>), and
// readers of the files the data module writes.

#include "../RecordingDesktop.h"
#include "../firebird/FbTestSupport.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace dstest {

using namespace rdr;

/// A password that must never appear in a log or a message.
inline const QString kPassword = QStringLiteral("Pw-8c1e-never-shown");

/// Records every box and answers with its default button (unless answers are queued).
using ::RecordingDesktop;

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The lines of a CP932 text file with CR LF line ends.
inline QStringList readCp932Lines(const QString &path)
{
    QString text = cp932::decode(readBytes(path));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

/// Runs one statement in its own transaction.
inline void execSql(fb::Attachment &db, const QString &sql,
                    const std::vector<std::pair<QString, fb::ParamValue>> &params = {})
{
    fb::Transaction tr(db);
    tr.start();
    fb::Statement st(tr, sql);
    for (const auto &[name, value] : params)
        st.set(name, value);
    st.execute();
    tr.commit();
}

inline std::optional<fb::Row> queryRow(fb::Attachment &db, const QString &sql,
                                       const std::vector<std::pair<QString, fb::ParamValue>> &params = {})
{
    fb::Transaction tr(db);
    tr.start();
    fb::Statement st(tr, sql);
    for (const auto &[name, value] : params)
        st.set(name, value);
    std::optional<fb::Row> row = st.first();
    tr.commit();
    return row;
}

/// Company data set with a basic-information row; the attachment parameters decide
/// whether it is written embedded or through a server.
inline void seedCompany(const QString &database, const fb::ConnectParams &params)
{
    fb::Attachment db = fb::Attachment::open(database, params);
    execSql(db, QStringLiteral("INSERT INTO ACCDEF1 (REC, ENTTEXT, SHOUGOU, SKANA, NENDO, KISHU, KIMATU, DATATYPE) "
                               "VALUES (1, :ENTTEXT, :SHOUGOU, :SKANA, 12, :KISHU, :KIMATU, 1)"),
            {{QStringLiteral("ENTTEXT"), QStringLiteral("テスト商事①")},
             {QStringLiteral("SHOUGOU"), QStringLiteral("株式会社テスト商事")},
             {QStringLiteral("SKANA"), QStringLiteral("ﾃｽﾄｼｮｳｼﾞ")},
             {QStringLiteral("KISHU"), QDate(2024, 4, 1)},
             {QStringLiteral("KIMATU"), QDate(2025, 3, 31)}});
    db.detach();
}

/// A SERVER-mode installation: the loopback server (the ctest fixture fbserver), a work
/// folder below its data root, and a log folder of the test's own.
class ServerInstallation : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = fbtest::LoopbackServer::fromEnvironment();
        ASSERT_TRUE(server.isRunning()) << "the loopback server fixture did not run";
        work = std::make_unique<fbtest::TempFolder>(server.dataRoot());
        ASSERT_TRUE(logs.isValid());
    }

    /// Settings that reach the databases through the server, with systemDataFolder.
    void useServer(TSystemDef &sd, const QString &systemDataFolder) const
    {
        sd.ConnectionMode = SERVER;
        sd.ServerHost = server.hostPort();
        sd.DbUser = server.params.user;
        sd.DbPassword = server.params.password;
        sd.SystemDataFolder = systemDataFolder;
        sd.LogFolder = logs.path();
    }

    fbtest::LoopbackServer server;
    std::unique_ptr<fbtest::TempFolder> work;
    QTemporaryDir logs;
};

/// A LOCAL-mode installation: system database in <root>/sys, data sets in
/// <root>/DATA/<slot>[/<child>], logs in <root>/log, in the settings of a context of
/// the test's own.
class LocalInstallation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        TSystemDef &sd = ctx.settings();
        sd.ConnectionMode = LOCAL;
        sd.SystemDataFolder = tmp.filePath(QStringLiteral("sys"));
        sd.LogFolder = tmp.filePath(QStringLiteral("log"));
        sd.DbUser = QStringLiteral("TORMEA");
        sd.DbPassword = kPassword;
        sd.DataDefFile = QStringLiteral("tmaccdef.fdb");
        sd.DataFile = QStringLiteral("tmacc.fdb");
        sd.ComputerName = QStringLiteral("pc-test");
        sd.OperatorCode = 10001;
        sd.OperatorName = QStringLiteral("山田太郎");
        sd.GroupId = 10000;
        QDir().mkpath(sd.SystemDataFolder);
        fbtest::databaseCopy(fb::DatabaseKind::System, systemDatabase());
    }

    QString systemDatabase() const { return ctx.settings().SystemDataFolder + QStringLiteral("/tmaccdef.fdb"); }
    QString dataFolder(const QString &relative) const { return tmp.filePath(QStringLiteral("DATA/") + relative); }
    QString infoFile(const QString &folder) const { return folder + QStringLiteral("/tmacc.ini"); }
    QString logFile(const char *ext) const { return ctx.settings().LogFolder + QStringLiteral("/ErrFbAccess.") + QLatin1String(ext); }

    /// A company data set in DATA/<relative>, with its basic information.
    QString makeDataSet(const QString &relative)
    {
        const QString folder = dataFolder(relative);
        QDir().mkpath(folder);
        fbtest::databaseCopy(fb::DatabaseKind::Company, folder + QStringLiteral("/tmacc.fdb"));
        seedCompany(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        return folder;
    }

    /// Marks the data set of folder with a status and the operator who set it (its
    /// information file written anew).
    static void markStatus(TDM &dm, const QString &folder, int status, int opCode, const QString &opName)
    {
        TDataInfomation info(dm);
        info.setConnectionMode(LOCAL);
        TDataInfomationRec rec;
        TDataInfomation::ClearInfoRec(rec);
        rec.Status = status;
        rec.StatusOpCode = opCode;
        rec.StatusOpName = opName;
        info.WriteIniFile(folder, QString(), rec);
    }

    /// Catalogue rows of the system database: slot rec for folder, and a child row.
    void addCatalogueRow(int rec, const QString &folder)
    {
        fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
        execSql(db, QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME) VALUES (:REC, 10000, :PASNAME)"),
                {{QStringLiteral("REC"), qint64(rec)}, {QStringLiteral("PASNAME"), folder}});
    }
    void addChildRow(int rec, int rowNo, const QString &folder)
    {
        fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
        execSql(db, QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, PASNAME) "
                                   "VALUES (:REC, :ROWNO, 10000, :PASNAME)"),
                {{QStringLiteral("REC"), qint64(rec)}, {QStringLiteral("ROWNO"), qint64(rowNo)},
                 {QStringLiteral("PASNAME"), folder}});
    }

    QTemporaryDir tmp;
    RecordingDesktop messages;
    AppContext ctx{messages};
};

} // namespace dstest
