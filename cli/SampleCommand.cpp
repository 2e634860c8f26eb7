/*
 * Builds a sample installation from nothing: registry file, system database with operators and
 * slots, and one company database for each sample data set. RunSample first checks arguments,
 * password, environment and target places, and writes nothing until these checks pass. It then
 * works in a fixed order, because the slot folders come from the system database and the company
 * databases go into those folders. The constant tables hold the sample content, and the same
 * SampleDataSet feeds the company settings, the ini file and the catalogue row, which keeps the
 * three in agreement. Helpers report failure by exception, caught in one place, and nothing
 * already made is removed.
 */
#include "SampleCommand.h"

#include "CommandOptions.h"
#include "SampleRegister.h"
#include "config/AppInfo.h"
#include "config/FolderLayout.h"
#include "context/AppContext.h"
#include "platform/DesktopServices.h"
#include "steps/Startup.h"
#include "config/SystemDef.h"
#include "datastore/DataInfomation.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "firebird/OperatorPassword.h"
#include "firebird/Schema.h"
#include "firebird/Statement.h"
#include "platform/Environment.h"
#include "platform/MachineRegistry.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>
#include <vector>

namespace fb = rdr::fb;

namespace cli {
namespace {

// The range in this text is repeated in the check and the message of parseAssets; change them
// together.
constexpr char kUsage[] = "usage: rdrendo-cli sample [--assets N]\n"
                          "  --assets N   give slot 1 a generated register of N assets (1 to 100000000)\n";

// Labels are padded to 22 characters so that the values of the summary line up; a longer label is
// not cut.
void line(const char *label, const QString &value)
{
    std::printf("%-22s %s\n", label, value.toUtf8().constData());
}

// Refusals go to stderr, which keeps stdout for the summary of what was created.
void refuse(const QString &text)
{
    std::fprintf(stderr, "rdrendo-cli sample: %s\n", text.toUtf8().constData());
}

// A missing folder counts as empty. Hidden and system entries count as content, so a folder that
// merely looks empty is still refused.
bool holdsFiles(const QString &folder)
{
    const QDir dir(folder);
    return dir.exists() && !dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

// The group every sample operator and data set belongs to, and the operators.
constexpr int kGroup = 10000;

// One row of OPERATOR, apart from description, which is used just for the printed summary.
struct SampleOperator
{
    int code;
    const char16_t *name;
    int jobLevel;
    int myNumberAdmin;
    const char *description;
};

// One operator with full rights and one restricted, so that both sides of the rights check can be
// tried. Code 10 is also the number written as TANTOU in the company settings and the catalogue.
const SampleOperator kOperators[] = {
    {10, u"管理者", 9, 1, "administrator, every data set"},
    {20, u"経理担当 佐藤", 1, 0, "restricted, head office of slot 1 only"},
};
// Must equal the code of the restricted entry in kOperators, since writeBranchRights builds its
// keys from it.
constexpr int kRestrictedOperator = 20;

// Selects the register writer in createDataSet. Short also means a data set without a branch:
// SITEN is 0 for it and 1 for the other two.
enum class RegisterKind { Rich, Short, Generated };

// One sample data set, the common source for its database, ini file and catalogue row. The text
// pointers refer to string literals, so copies of the struct stay valid.
struct SampleDataSet
{
    // Catalogue number (REC) of the slot, counted from 1; it is also the index into the folders
    // returned by createSlots.
    int slot;
    const char16_t *listName; // ENTTEXT
    const char16_t *company;  // SHOUGOU
    const char16_t *kana;
    const char *code;
    int dataType, codeType;
    int nendo;
    QDate start, end;
    int verMajor, verMinor1, verMinor2;
    RegisterKind registerKind;
    // False leaves the declining-balance columns out of the database; createDataSet passes the
    // same flag to the register writer so that schema and rows agree.
    bool decliningColumns;
    const char *typeText;
};

// The argument changes slot 1 alone, which gets the generated register in place of the rich one.
// Slot 4 stands for old data: version 9.5.1 and no declining columns. The slot numbers must lie
// within the number of slots the settings ask for, or RunSample stops.
std::vector<SampleDataSet> sampleDataSets(bool generated)
{
    return {
        {1, u"トルメア商事", u"株式会社トルメア商事", u"ﾄﾙﾒｱｼｮｳｼﾞ", "C0001", 1, 1, 21, QDate(2024, 4, 1), QDate(2025, 3, 31), 10, 2, 0,
         generated ? RegisterKind::Generated : RegisterKind::Rich, true, "corporation"},
        {2, u"山田太郎（一般）", u"山田　太郎", u"ﾔﾏﾀﾞ ﾀﾛｳ", "P0001", 2, 1, 6, QDate(2024, 1, 1), QDate(2024, 12, 31), 10, 2, 0,
         RegisterKind::Short, true, "individual"},
        {3, u"医療法人社団青葉会", u"医療法人社団　青葉会", u"ｲﾘｮｳﾎｳｼﾞﾝｼｬﾀﾞﾝ ｱｵﾊﾞｶｲ", "M0001", 3, 1, 12, QDate(2024, 4, 1),
         QDate(2025, 3, 31), 10, 2, 0, RegisterKind::Short, true, "medical corporation"},
        {4, u"旧データ工業（9版）", u"有限会社旧データ工業", u"ｷｭｳﾃﾞｰﾀｺｳｷﾞｮｳ", "C0002", 1, 1, 30, QDate(2018, 4, 1),
         QDate(2019, 3, 31), 9, 5, 1, RegisterKind::Short, false, "corporation, old data"},
    };
}

// Runs one statement in a transaction of its own. Every call is committed by itself, so a later
// failure does not take back the rows of earlier calls.
void execute(fb::Attachment &db, const QString &sql, const std::vector<std::pair<QString, fb::ParamValue>> &params)
{
    fb::Transaction t(db);
    t.start();
    fb::Statement st(t, sql);
    // Values are bound by name, so their order in the list need not follow the SQL text, but each
    // name must match its placeholder.
    for (const auto &[name, value] : params)
        st.set(name, value);
    st.execute();
    t.commit();
}

// --- machine registry ------------------------------------------------------------

QString installedProductKey(const TAppInfoRec &info)
{
    // The product's key name with "10" appended, below the common key. The summary in RunSample
    // uses the same function, so it shows the key really written.
    return info.RegKey + u'\\' + info.ZaimuRegKey + QStringLiteral("10");
}

// Records the product title and version under the installed product's key. The values reach the
// disk with flush, so its result decides success, and a failure is thrown for RunSample to report.
void writeRegistry(const TAppInfoRec &info, const QString &path)
{
    platform::ProfileFile file(path);
    const QString key = installedProductKey(info);
    file.writeString(key, u"Product", info.AppTitle);
    file.writeString(key, u"Version", QStringLiteral("10.0.0"));
    if (!file.flush())
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, file.errorText()).toStdString());
}

// --- system database ---------------------------------------------------------------

void writeOperators(fb::Attachment &db, const QString &password)
{
    // Both operators get the same password, stored as a hash and never as plain text.
    for (const SampleOperator &op : kOperators) {
        execute(db,
                QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, DATAPAS, JIMUSHO, OKINIIRI, "
                               "KANSA, MYNUMBER_ADM) VALUES (:GROUPID, :OPCODE, :OPNAME, :JOBLEVEL, :PASWORD, '', 0, 0, 0, :MYNUMBER)"),
                {{QStringLiteral("GROUPID"), qint64(kGroup)},
                 {QStringLiteral("OPCODE"), qint64(op.code)},
                 {QStringLiteral("OPNAME"), QString::fromUtf16(op.name)},
                 {QStringLiteral("JOBLEVEL"), qint64(op.jobLevel)},
                 {QStringLiteral("PASWORD"), fb::hashOperatorPassword(password)},
                 {QStringLiteral("MYNUMBER"), qint64(op.myNumberAdmin)}});
    }
    // Office details, and the switch that would open every data set to every operator: off,
    // so the restricted operator's rights decide.
    execute(db, QStringLiteral("INSERT INTO SYSTEMINI (REC, SSTR) VALUES (10, :SSTR)"),
            {{QStringLiteral("SSTR"),
              QStringLiteral("NAME=トルメア会計事務所\r\nJYUSHO=東京都千代田区千代田1-1\r\nTEL=03-0000-0000")}});
    execute(db, QStringLiteral("INSERT INTO SYSTEMINI (REC, RESERVE1) VALUES (20, 0)"), {});
}

// Adds the permanent slots; returns the data folder of each slot by number.
std::vector<QString> createSlots(fb::Attachment &db, const QString &dataRoot, int count)
{
    // One element more than there are slots, so that REC serves directly as the index; element 0
    // stays empty.
    std::vector<QString> folders(size_t(count) + 1);
    fb::Transaction t(db);
    t.start();
    // A selectable procedure in Firebird runs on as its rows are fetched, so the loop reads to the
    // end before the commit.
    fb::Statement st(t, QStringLiteral("SELECT REC, PATHNAME FROM SP_DATALIST_INSERT(0, :PATHTEXT, :MAXCNT)"));
    st.set(QStringLiteral("PATHTEXT"), dataRoot).set(QStringLiteral("MAXCNT"), count);
    fb::ResultSet rows = st.open();
    while (rows.next()) {
        const int rec = rows.row()[QStringLiteral("REC")].toInt();
        // Numbers outside 1 to count are skipped, which keeps the index inside the vector. A slot
        // the procedure did not return keeps an empty path, and RunSample tests for that.
        if (rec >= 1 && rec <= count)
            folders[size_t(rec)] = rows.row()[QStringLiteral("PATHNAME")].toString();
    }
    t.commit();
    return folders;
}

// Fills in a slot that createSlots has already added; being an UPDATE, it creates no row. The
// values repeat those of writeCompanySettings and infoRecOf, so a field changed here usually has
// to change there as well.
void registerInCatalogue(fb::Attachment &db, const SampleDataSet &ds, const QString &versionText)
{
    // The row is picked by slot and group together, so the slot must belong to kGroup. The
    // period's first and last day are both passed as midnight.
    execute(db,
            QStringLiteral("UPDATE DATALIST SET ENTTEXT=:ENTTEXT, SHOUGOU=:SHOUGOU, DATATYPE=:DATATYPE, CODETYPE=:CODETYPE, "
                           "NENDO=:NENDO, KISHU=:KISHU, KIMATU=:KIMATU, TANTOU=:TANTOU, VER_MAJOR=:VER_MAJOR, "
                           "VER_MINOR1=:VER_MINOR1, VER_MINOR2=:VER_MINOR2, VER_TEXT=:VER_TEXT, DATACODE=:DATACODE "
                           "WHERE REC=:REC AND GROUPID=:GROUPID"),
            {{QStringLiteral("ENTTEXT"), QString::fromUtf16(ds.listName)},
             {QStringLiteral("SHOUGOU"), QString::fromUtf16(ds.company)},
             {QStringLiteral("DATATYPE"), qint64(ds.dataType)},
             {QStringLiteral("CODETYPE"), qint64(ds.codeType)},
             {QStringLiteral("NENDO"), qint64(ds.nendo)},
             {QStringLiteral("KISHU"), QDateTime(ds.start, QTime(0, 0))},
             {QStringLiteral("KIMATU"), QDateTime(ds.end, QTime(0, 0))},
             {QStringLiteral("TANTOU"), qint64(10)},
             {QStringLiteral("VER_MAJOR"), qint64(ds.verMajor)},
             {QStringLiteral("VER_MINOR1"), qint64(ds.verMinor1)},
             {QStringLiteral("VER_MINOR2"), qint64(ds.verMinor2)},
             {QStringLiteral("VER_TEXT"), versionText},
             {QStringLiteral("DATACODE"), QString::fromLatin1(ds.code)},
             {QStringLiteral("REC"), qint64(ds.slot)},
             {QStringLiteral("GROUPID"), qint64(kGroup)}});
}

// --- company data sets -----------------------------------------------------------

void writeCompanySettings(fb::Attachment &db, const SampleDataSet &ds)
{
    // Writes the single settings row, REC 1. The two earlier year starts are derived from this
    // one: for a start of 2024-04-01, ZKISHU becomes 2023-04-01 and ZZKISHU 2022-04-01. SITEN must
    // fit the register kind, since writeBranchRights runs for the kinds other than Short.
    execute(db,
            QStringLiteral(
                "INSERT INTO ACCDEF1 (REC, GROUPID, ENTTEXT, TANTOU, GYOUSHU, DATATYPE, CODETYPE, SCODE1, SKANA, SHOUGOU, POST, "
                "ADD1, ADD2, TEL, MAIL, ZZKISHU, ZKISHU, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, BUMON, SDAI_HASUU1, "
                "GENKA_USE) VALUES (1, :GROUPID, :ENTTEXT, 10, :GYOUSHU, :DATATYPE, :CODETYPE, :SCODE1, :SKANA, :SHOUGOU, "
                ":POST, :ADD1, :ADD2, :TEL, :MAIL, :ZZKISHU, :ZKISHU, :NENDO, :KISHU, :KIMATU, :KAISI, 99, 1, :SITEN, 0, 0, 0)"),
            {{QStringLiteral("GROUPID"), qint64(kGroup)},
             {QStringLiteral("ENTTEXT"), QString::fromUtf16(ds.listName)},
             {QStringLiteral("GYOUSHU"), ds.dataType == 3 ? QStringLiteral("医療") : QStringLiteral("卸売業")},
             {QStringLiteral("DATATYPE"), qint64(ds.dataType)},
             {QStringLiteral("CODETYPE"), qint64(ds.codeType)},
             {QStringLiteral("SCODE1"), QString::fromLatin1(ds.code)},
             {QStringLiteral("SKANA"), QString::fromUtf16(ds.kana)},
             {QStringLiteral("SHOUGOU"), QString::fromUtf16(ds.company)},
             {QStringLiteral("POST"), QStringLiteral("100-0001")},
             {QStringLiteral("ADD1"), QStringLiteral("東京都千代田区千代田1-1")},
             {QStringLiteral("ADD2"), QStringLiteral("トルメアビル３階")},
             {QStringLiteral("TEL"), QStringLiteral("03-0000-0000")},
             {QStringLiteral("MAIL"), QStringLiteral("info@sample.example")},
             {QStringLiteral("ZZKISHU"), ds.start.addYears(-2)},
             {QStringLiteral("ZKISHU"), ds.start.addYears(-1)},
             {QStringLiteral("NENDO"), qint64(ds.nendo)},
             {QStringLiteral("KISHU"), ds.start},
             {QStringLiteral("KIMATU"), ds.end},
             {QStringLiteral("KAISI"), ds.start},
             {QStringLiteral("SITEN"), qint64(ds.registerKind == RegisterKind::Short ? 0 : 1)}});
    // An UPDATE, so it relies on row 1 being there from the creation of the database. It replaces
    // the version found there with the sample's own, 9.5.1 for slot 4.
    execute(db, QStringLiteral("UPDATE ACCVERSION SET MAJOR=:MAJOR, MINOR1=:MINOR1, MINOR2=:MINOR2 WHERE REC=1"),
            {{QStringLiteral("MAJOR"), qint64(ds.verMajor)},
             {QStringLiteral("MINOR1"), qint64(ds.verMinor1)},
             {QStringLiteral("MINOR2"), qint64(ds.verMinor2)}});
}

// The corporation has a branch; the restricted operator may use its head office only.
void writeBranchRights(fb::Attachment &db)
{
    execute(db, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('001', :SNAME)"),
            {{QStringLiteral("SNAME"), QStringLiteral("大阪支店")}});
    // Group and operator are packed into one number: 10000 * 10000 + 20 gives 100000020. This
    // leaves four digits for the operator code.
    const qint64 opcode = qint64(kGroup) * 10000 + kRestrictedOperator;
    // A single blank as SCODE means the head office. There is no such row for branch 001, and that
    // absence is what keeps the restricted operator out of it.
    execute(db, QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (:OPCODE, ' ')"),
            {{QStringLiteral("OPCODE"), opcode}});
    execute(db, QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE, LICENSE) VALUES (:OPCODE, ' ', 1)"),
            {{QStringLiteral("OPCODE"), opcode}});
}

// Creates the folder and company database of one data set, fills it and returns the number of
// assets for the summary. generatedAssets matters for the Generated kind alone. Failures leave as
// exceptions, with the folder and any database made so far still in place.
qint64 createDataSet(const TSystemDef &def, const QString &folder, const SampleDataSet &ds, qint64 generatedAssets)
{
    if (!platform::forceDirectories(folder))
        throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    const QString database = platform::joinPath(folder, datastore::DataFileName(def));
    fb::SchemaOptions options;
    // Leaving this script out gives the older table layout, without the declining-balance columns.
    // WriteShortRegister is told the same below, or its rows would name columns the table lacks.
    if (!ds.decliningColumns)
        options.skipScripts << QStringLiteral("090_ks_sisan_declining.sql");
    fb::createDatabase(database, fb::DatabaseKind::Company, datastore::ConnectionParams(def), options);

    fb::Attachment db = fb::Attachment::open(database, datastore::ConnectionParams(def));
    // Settings and asset accounts go in for every kind; the switch then adds the register, and
    // branch rights where the data set has a branch.
    writeCompanySettings(db, ds);
    sample::WriteAssetAccounts(db);
    const sample::FiscalYear year{ds.start, ds.end};
    qint64 assets = 0;
    switch (ds.registerKind) {
    case RegisterKind::Rich:
        writeBranchRights(db);
        assets = sample::WriteRichRegister(db, year);
        break;
    case RegisterKind::Generated:
        writeBranchRights(db);
        sample::WriteGeneratedRegister(db, year, generatedAssets);
        // The generator returns no count, so the requested number is reported.
        assets = generatedAssets;
        break;
    case RegisterKind::Short:
        assets = sample::WriteShortRegister(db, year, ds.decliningColumns);
        break;
    }
    db.detach();
    return assets;
}

// Builds the ini file's view of the data set. ClearInfoRec comes first so that fields not assigned
// here hold its cleared values.
TDataInfomationRec infoRecOf(const SampleDataSet &ds, const QString &versionText)
{
    TDataInfomationRec rec;
    TDataInfomation::ClearInfoRec(rec);
    rec.DataListName = QString::fromUtf16(ds.listName);
    rec.DataCode = QString::fromLatin1(ds.code);
    rec.DataType = ds.dataType;
    rec.CodeType = ds.codeType;
    rec.Shougou = QString::fromUtf16(ds.company);
    rec.Kana = QString::fromUtf16(ds.kana);
    rec.Nendo = ds.nendo;
    // The ini record carries dates as text, such as 2024/04/01, while the databases get date
    // values.
    rec.Kishu = ds.start.toString(QStringLiteral("yyyy/MM/dd"));
    rec.Kimatu = ds.end.toString(QStringLiteral("yyyy/MM/dd"));
    rec.Tanto = 10;
    rec.Siten = ds.registerKind == RegisterKind::Short ? 0 : 1;
    // With at most one branch in the samples, the flag and the number of branches are the same
    // value, 0 or 1.
    rec.SitenCnt = rec.Siten;
    rec.VerMajor = ds.verMajor;
    rec.VerMinor1 = ds.verMinor1;
    rec.VerMinor2 = ds.verMinor2;
    rec.VerText = versionText;
    return rec;
}

/// The number of generated assets (0: none), or nothing when the arguments are wrong
/// (said on stderr with the usage).
std::optional<qint64> parseAssets(const QStringList &arguments)
{
    const QString command = QStringLiteral("sample");
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("assets"), QString(), QStringLiteral("N")));
    // ParseCommandOptions must accept the arguments before any option is read from the parser.
    if (!ParseCommandOptions(parser, command, arguments, kUsage))
        return std::nullopt;
    // An absent option yields 0, a valid result that the caller tells apart from the empty
    // optional of an error.
    if (!parser.isSet(QStringLiteral("assets")))
        return qint64(0);
    bool ok = false;
    const qint64 n = parser.value(QStringLiteral("assets")).toLongLong(&ok);
    // Text that is no whole number, such as "1e6" or an empty value, clears ok. An explicit 0 is
    // refused too, so 0 can keep its meaning of no generated register.
    if (!ok || n < 1 || n > 100'000'000) {
        PrintUsageError(command,
                        QStringLiteral("--assets の値「%1」は資産の数（1〜100000000）ではありません。").arg(parser.value(QStringLiteral("assets"))),
                        kUsage);
        return std::nullopt;
    }
    return n;
}

} // namespace

// Checks come first, cheapest ahead, and the first file is written inside the try block. Keep new
// checks above it: a refusal there leaves the places untouched.
int RunSample(const QStringList &arguments)
{
    const std::optional<qint64> generatedAssets = parseAssets(arguments);
    if (!generatedAssets)
        return 2;
    // The password is taken from the environment, and the summary names the variable rather than
    // the value.
    const QString password = qEnvironmentVariable("RDRENDO_PASSWORD");
    if (password.isEmpty()) {
        refuse(QStringLiteral("RDRENDO_PASSWORD is not set; it gives the password of the sample operators"));
        return 2;
    }
    // A password the logon can never accept would lock both operators out.
    if (const QString problem = fb::operatorPasswordProblem(password); !problem.isEmpty()) {
        refuse(QStringLiteral("RDRENDO_PASSWORD cannot be used: %1").arg(problem));
        return 2;
    }
    const QString registryPath = qEnvironmentVariable("TORMEA_REGISTRY");
    // Both places must be named; an empty value counts as missing, so the command never picks a
    // place itself.
    if (qEnvironmentVariableIsEmpty("TORMEA_COMMON_APPDATA") || registryPath.isEmpty()) {
        refuse(QStringLiteral("set TORMEA_COMMON_APPDATA and TORMEA_REGISTRY to the places of the sample installation"));
        return 2;
    }
    platform::ConsoleDesktop desktop;
    AppContext ctx(desktop);
    if (!steps::LoadApplicationInfo(ctx, platform::programFilePath()))
        return 2;

    // Never write over an installation: the registry file and the product's data root
    // must not exist yet (an empty folder is fine).
    const QString dataRoot = DataRootFolderOf(ctx.appInfo().HomeDir, platform::commonAppDataFolder());
    // A target already in use returns 1, unlike the 2 for bad input. The test must precede
    // writeRegistry, which creates this very file.
    if (QFileInfo::exists(registryPath)) {
        refuse(QStringLiteral("%1 exists already; point TORMEA_REGISTRY at a new file").arg(registryPath));
        return 1;
    }
    if (holdsFiles(dataRoot)) {
        refuse(QStringLiteral("%1 holds an installation already; point TORMEA_COMMON_APPDATA at an empty folder").arg(dataRoot));
        return 1;
    }

    try {
        writeRegistry(ctx.appInfo(), registryPath);
        QString errorText;
        // Settings are read below this call, because the folders and file names that follow come
        // from the prepared context.
        if (!steps::PrepareApplication(ctx, errorText)) {
            desktop.showMessage(platform::MessageKind::Error, errorText);
            return 2;
        }
        const TSystemDef &def = ctx.settings();
        if (!platform::forceDirectories(def.SystemDataFolder))
            throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(def.SystemDataFolder).toStdString());

        const QString systemDatabase = platform::joinPath(def.SystemDataFolder, datastore::DataDefFileName(def));
        fb::createDatabase(systemDatabase, fb::DatabaseKind::System, datastore::ConnectionParams(def));
        // This connection stays open through the whole loop over the data sets, since
        // registerInCatalogue writes to it after each one; the company databases are opened and
        // closed in between.
        fb::Attachment sys = fb::Attachment::open(systemDatabase, datastore::ConnectionParams(def));
        writeOperators(sys, password);
        const std::vector<QString> folders = createSlots(sys, def.SystemDataFolder, def.DataListCnt);

        line("registry file", QStringLiteral("%1 [%2] %3 10.0.0").arg(registryPath, installedProductKey(ctx.appInfo()), ctx.appInfo().AppTitle));
        line("data root", def.DataRootFolder);
        line("local settings", def.LocalSettingsPath);
        line("system database", systemDatabase);
        for (const SampleOperator &op : kOperators) {
            line("operator", QStringLiteral("%1 %2 (job level %3, %4)")
                                 .arg(op.code)
                                 .arg(QString::fromUtf16(op.name))
                                 .arg(op.jobLevel)
                                 .arg(QString::fromLatin1(op.description)));
        }
        line("operator password", QStringLiteral("from RDRENDO_PASSWORD"));
        line("catalogue", QStringLiteral("%1 slots in %2").arg(def.DataListCnt).arg(def.SystemDataFolder));

        TDataInfomation info(ctx.dm());
        info.setConnectionMode(LOCAL);
        // A count of 0 keeps the rich register in slot 1; a positive count switches it to the
        // generated one.
        for (const SampleDataSet &ds : sampleDataSets(*generatedAssets > 0)) {
            // Guards the index and the path. With three slots in the settings the vector has four
            // elements, so slot 4 fails here instead of reading past the end.
            if (ds.slot >= int(folders.size()) || folders[size_t(ds.slot)].isEmpty())
                throw std::runtime_error("the catalogue has no slot for a sample data set");
            const QString folder = folders[size_t(ds.slot)];
            // One label goes to both the ini file and the catalogue row, so the two show the same
            // version text.
            const QString versionText = info.VersionLabel(ds.verMajor, ds.verMinor1);
            // Database first, then ini file, then catalogue row: a data set whose creation fails
            // is never entered in the catalogue.
            const qint64 assets = createDataSet(def, folder, ds, *generatedAssets);
            info.WriteIniFile(folder, QString(), infoRecOf(ds, versionText));
            registerInCatalogue(sys, ds, versionText);
            // The number is padded with zeros to four digits, so slot 1 prints as "slot 0001".
            line(QStringLiteral("slot %1").arg(ds.slot, 4, 10, QLatin1Char('0')).toLatin1().constData(),
                 QStringLiteral("%1 (%2, data version %3.%4.%5, %6 assets) %7")
                     .arg(QString::fromUtf16(ds.listName), QString::fromLatin1(ds.typeText))
                     .arg(ds.verMajor)
                     .arg(ds.verMinor1)
                     .arg(ds.verMinor2)
                     .arg(assets)
                     .arg(folder));
        }
        sys.detach();
        std::puts("sample installation created");
        return 0;
    } catch (const std::exception &e) {
        // Nothing is rolled back. Once the registry file exists, the next run is refused with 1
        // until it has been removed, which is why the message names both places.
        refuse(QStringLiteral("failed: %1\nwhat was made so far stays in %2 and %3 for inspection; remove it before "
                              "trying again")
                   .arg(QString::fromUtf8(e.what()), registryPath, dataRoot));
        return 2;
    }
}

} // namespace cli
