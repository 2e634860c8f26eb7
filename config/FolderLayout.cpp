/*
 * Works out the folders and connection values of a run from the platform, the environment and two
 * ini files, and writes one of those, the local settings file. PrepareFolders drives the start-up:
 * it fills def with paths and defaults, creates the working folders, has ShowServerSettings write
 * a first settings file from those defaults where needed, then reads the LOCAL section back over
 * them. The later functions load or store the connection sections and the CONNECT number of that
 * file, so def.LocalSettingsPath must be set before they run.
 */
#include "FolderLayout.h"

#include "config/SystemDef.h"
#include "platform/Environment.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramLayout.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kApplication = QStringLiteral("APPLICATION");

const QString kDefaultsFile = QStringLiteral("connection-defaults.ini");

// The default user and password for the program in folder, and what kept a value
// from being read: the file's state and the keys it lacks.
struct DefaultsLookup {
    ConnectionDefaults values;
    QString path;
    // Stays Loaded when the environment gives both values and no file is opened, so
    // ReadConnectionDefaults finds no problem.
    platform::ProfileFile::State state = platform::ProfileFile::State::Loaded;
    QString fileError;
    QStringList missingKeys;
};

// folder: the program's folder; the file lies in its settings folder (ProgramLayout.h).
DefaultsLookup lookUpDefaults(const QString &folder)
{
    DefaultsLookup found;
    // The environment wins value by value: with RDRENDO_DB_USER alone set, the file is still
    // opened for the password.
    found.values.user = qEnvironmentVariable("RDRENDO_DB_USER");
    found.values.password = qEnvironmentVariable("RDRENDO_DB_PASSWORD");
    if (!found.values.user.isEmpty() && !found.values.password.isEmpty())
        return found; // the file is not needed
    found.path = platform::joinPath(platform::programLayoutFor(folder).settingsFolder, kDefaultsFile);
    const platform::ProfileFile file(found.path);
    found.state = file.state();
    found.fileError = file.errorText();
    auto fromFile = [&](QString &value, const char *key) {
        if (!value.isEmpty())
            return;
        const QString name = QString::fromLatin1(key);
        // An absent key is noted only when the file exists, since otherwise state already tells
        // the reason. A key present with an empty value is not noted and so is accepted.
        if (file.exists() && !file.hasKey(u"Database", name))
            found.missingKeys << name;
        value = file.readString(u"Database", name);
    };
    fromFile(found.values.user, "User");
    fromFile(found.values.password, "Password");
    return found;
}

QString yesNo(bool b)
{
    return b ? QStringLiteral("YES") : QStringLiteral("NO");
}

QString withoutTrailingSlash(QString path)
{
    // The size test keeps a bare root: "/a//" becomes "/a", but "/" stays "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Backslashes written by a Windows installation become the native separator.
QString nativeSeparators(QString path)
{
    return path.replace(u'\\', u'/');
}

} // namespace

// The backslashes must be converted before cleanPath, which would otherwise take "A\B" as one
// folder name: "A\B" below "/base" gives "/base/A/B".
QString DataRootFolderOf(const QString &homeDir, const QString &base)
{
    return QDir::cleanPath(platform::joinPath(base, nativeSeparators(homeDir)));
}

// Turns what lookUpDefaults noted into a message; problem left empty means success. An environment
// value never leads to an error for its own key, but if only one of the two is given, a missing or
// unreadable file still throws.
ConnectionDefaults ReadConnectionDefaults(const TInstallationDef &def)
{
    const DefaultsLookup found = lookUpDefaults(def.ProgramFolder);
    QString problem;
    switch (found.state) {
    case platform::ProfileFile::State::Missing:
        problem = QStringLiteral("データベースの接続設定ファイル %1 が見つかりませんでした。").arg(found.path);
        break;
    case platform::ProfileFile::State::Unreadable:
        problem = QStringLiteral("データベースの接続設定ファイル %1 を読み込めませんでした。\r%2").arg(found.path, found.fileError);
        break;
    case platform::ProfileFile::State::Loaded:
        if (!found.missingKeys.isEmpty()) {
            problem = QStringLiteral("データベースの接続設定ファイル %1 の [Database] に %2 がありません。")
                          .arg(found.path, found.missingKeys.join(QStringLiteral("、")));
        }
        break;
    }
    if (!problem.isEmpty()) {
        // The two-argument arg() fills both places in one pass, so a "%1" or "%2" within the path
        // or error text in problem stays as it is.
        throw EStartupError(QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\r%2\r"
                                           "環境変数 RDRENDO_DB_USER と RDRENDO_DB_PASSWORD で指定することもできます。")
                                .arg(DisplayNameOf(def), problem));
    }
    return found.values;
}

// Opens the file anew on each call unless the environment gives both values. Unlike
// ReadConnectionDefaults it ignores the state and missing keys and does not throw for them.
QString DefaultDbUser()
{
    return lookUpDefaults(platform::programFolder()).values.user;
}

QString DefaultDbPassword()
{
    return lookUpDefaults(platform::programFolder()).values.password;
}

// A number outside the three kinds falls to LOCAL, so 7 reads and writes the LOCAL section.
QString ConnectionSectionName(int kind)
{
    switch (kind) {
    case SERVER: return QStringLiteral("SERVER");
    case SBC: return QStringLiteral("SBC");
    default: return QStringLiteral("LOCAL");
    }
}

// Needs ConnectionMode, HomeDir, EChoboDataDir and AppName filled beforehand, as the paths are
// built from them. The steps depend on their order: folders before the settings file that lies in
// them, defaults before the file that is first written from them. An exception leaves def partly
// filled.
void PrepareFolders(TSystemDef &def)
{
    using platform::joinPath;

    // 1-2: application and computer.
    def.AppDisplayName.clear();
    def.WindowsMajorVersion = platform::windowsMajorVersion();
    def.RunMode = 0;
    def.WindowsUserName = platform::userName();
    // In SBC mode the user's name takes the place of the machine's, so users sharing one machine
    // are told apart; both branches guarantee a name that is not empty.
    if (def.ConnectionMode == SBC) {
        def.ComputerName = def.WindowsUserName.isEmpty() ? QStringLiteral("ANONYMOUS") : def.WindowsUserName;
    } else {
        def.ComputerName = platform::computerName();
        if (def.ComputerName.isEmpty())
            def.ComputerName = QStringLiteral("PCNAME-ERROR");
    }
    def.ServerHost = def.ComputerName;

    // 3: program folders.
    def.ProgramFolder = platform::programFolder();
    // absolutePath() gives the parent: a program in "/opt/x/bin" has the root "/opt/x", with print
    // and help beside bin.
    def.SystemRootFolder = withoutTrailingSlash(QFileInfo(def.ProgramFolder).absolutePath());
    def.PrintFolder = joinPath(def.SystemRootFolder, QStringLiteral("print"));
    def.HelpFolder = joinPath(def.SystemRootFolder, QStringLiteral("help"));
    // <SystemRootFolder>/sql in a build tree; the package's own folder when installed.
    def.SqlFolder = platform::programLayoutFor(def.ProgramFolder).updateStepsFolder;

    // 4: data folders below the all-users application data.
    const QString appData = platform::commonAppDataFolder();
    // Checked before any path is built on it; an empty base would put the data folders in the
    // wrong place.
    if (appData.isEmpty()) {
        throw EStartupError(QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rデータフォルダの取得に失敗しました。")
                                .arg(DisplayNameOf(def)));
    }
    def.DataRootFolder = DataRootFolderOf(def.HomeDir, appData);
    def.IniFolder = joinPath(def.DataRootFolder, QStringLiteral("ini"));
    def.LogFolder = joinPath(def.DataRootFolder, QStringLiteral("log"));
    def.TempFolder = joinPath(def.DataRootFolder, QStringLiteral("temp"));

    // 5: work folders and defaults.
    def.WorkFolder = platform::tempFolder();
    def.WindowsSystemFolder = platform::systemFolder();
    def.UserDocumentsFolder = joinPath(platform::userDocumentsFolder(), nativeSeparators(def.HomeDir));
    def.LedgerWorkFolder = joinPath(def.WorkFolder, nativeSeparators(def.EChoboDataDir));
    // A default only: it reaches a newly written settings file as SYSDIR, and the LOCAL section
    // read below replaces it. The user and password below go the same way.
    def.SystemDataFolder = joinPath(def.DataRootFolder, QStringLiteral("data"));
    def.DataPath.clear();
    const ConnectionDefaults defaults = ReadConnectionDefaults(def);
    def.DbUser = defaults.user;
    def.DbPassword = defaults.password;

    // 7: working folders (a bare root is never created).
    for (const QString &folder : {def.IniFolder, def.LogFolder, def.TempFolder, def.UserDocumentsFolder}) {
        // A path that exists as a plain file is not skipped here and goes on to forceDirectories.
        if (folder == QStringLiteral("/") || QFileInfo(folder).isDir())
            continue;
        if (!platform::forceDirectories(folder)) {
            throw EStartupError(QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rフォルダ %2 を作成できませんでした。")
                                    .arg(DisplayNameOf(def), folder));
        }
    }

    // 8-9: local settings.
    def.LocalSettingsPath = joinPath(def.DataRootFolder, def.AppName + QStringLiteral(".ini"));
    const QString notInitialised =
        QStringLiteral("アプリケーションの初期設定がおこなわれていないため\r%1を終了します。").arg(DisplayNameOf(def));
    // The && writes the file only when it is absent. DataRootFolder, which holds it, exists by now
    // because ini, log and temp were created below it.
    if (!QFileInfo::exists(def.LocalSettingsPath) && !ShowServerSettings(def))
        throw EStartupError(notInitialised);

    QStringList local = platform::ProfileFile(def.LocalSettingsPath).readSectionValues(u"LOCAL");
    // Blank means no lines at all: a section with "HOSTNAME=" and no value still counts as filled.
    // Otherwise the whole initial file is written, which also resets the window position, CONNECT
    // and the SERVER section.
    if (local.join(QString()).trimmed().isEmpty()) {
        if (!ShowServerSettings(def))
            throw EStartupError(notInitialised);
        // The first list was taken before the write, so the section has to be read again.
        local = platform::ProfileFile(def.LocalSettingsPath).readSectionValues(u"LOCAL");
    }
    auto value = [&local](QStringView key) {
        for (const QString &line : local) {
            // Splits at the first "=" only, so "PASSWORD=a=b" gives "a=b". The first matching line
            // wins, and an absent key gives an empty text.
            const qsizetype eq = line.indexOf(u'=');
            if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1);
        }
        return QString();
    };
    def.ServerHost = value(u"HOSTNAME");
    def.GoGlobal = value(u"GOGLOBAL").toUpper() == QStringLiteral("YES");
    def.GroupMode = value(u"GROUP").toUpper() == QStringLiteral("YES");
    def.SystemDataFolder = nativeSeparators(value(u"SYSDIR"));
    def.DbUser = value(u"USER").toUpper();
    // Firebird compares passwords with their letter case: the password is kept as written.
    def.DbPassword = value(u"PASSWORD");

    // Stand-alone at start-up; other connection kinds are chosen at logon.
    def.ServerHost.clear();
    // The host and GOGLOBAL just read are dropped again, while GroupMode, the data folder, user
    // and password keep the values of the LOCAL section.
    def.GoGlobal = false;
    def.GroupFlag3 = false;
    def.GroupId = 10000;
}

// With initialise, def's values go to LOCAL, and SERVER gets the same user and password but no
// host or folder; no SBC section is written. Without it, only the section of def.ConnectionMode
// changes, so that must match the values in def.
bool WriteLocalSettings(TSystemDef &def, bool initialise)
{
    platform::ProfileFile file(def.LocalSettingsPath);
    file.setPrivate(true); // it holds the database password
    if (initialise) {
        file.eraseSection(u"DATABASE");
        file.eraseSection(u"MAINFORM");
        file.writeInteger(kApplication, u"TOP", 0);
        file.writeInteger(kApplication, u"LEFT", 0);
        file.writeInteger(kApplication, u"WIDTH", 1024);
        file.writeInteger(kApplication, u"HEIGHT", 738);
        file.writeInteger(kApplication, u"CONNECT", 0);
        // Changes def as well as the file. At start-up ServerHost still holds the computer name,
        // which would otherwise be stored as the host.
        if (def.ConnectionMode == LOCAL)
            def.ServerHost.clear();
        file.writeString(u"LOCAL", u"HOSTNAME", def.ServerHost);
        file.writeString(u"LOCAL", u"GOGLOBAL", yesNo(def.GoGlobal));
        file.writeString(u"LOCAL", u"GROUP", yesNo(def.GroupMode));
        file.writeString(u"LOCAL", u"SYSDIR", def.SystemDataFolder);
        file.writeString(u"LOCAL", u"USER", def.DbUser);
        file.writeString(u"LOCAL", u"PASSWORD", def.DbPassword);
        file.writeString(u"SERVER", u"HOSTNAME", QString());
        file.writeString(u"SERVER", u"GOGLOBAL", QStringLiteral("NO"));
        file.writeString(u"SERVER", u"GROUP", QStringLiteral("NO"));
        file.writeString(u"SERVER", u"SYSDIR", QString());
        file.writeString(u"SERVER", u"USER", def.DbUser);
        file.writeString(u"SERVER", u"PASSWORD", def.DbPassword);
    } else {
        const QString section = ConnectionSectionName(def.ConnectionMode);
        file.writeString(section, u"HOSTNAME", def.ServerHost);
        file.writeString(section, u"GOGLOBAL", yesNo(def.GoGlobal));
        file.writeString(section, u"GROUP", yesNo(def.GroupMode));
        file.writeString(section, u"SYSDIR", def.SystemDataFolder);
        file.writeString(section, u"USER", def.DbUser);
        file.writeString(section, u"PASSWORD", def.DbPassword);
    }
    return file.flush();
}

// With RunMode not 0 the file is not opened, and WriteConnectKind likewise leaves it alone.
int ReadConnectKind(const TInstallationDef &def)
{
    if (def.RunMode != 0)
        return 0;
    return platform::ProfileFile(def.LocalSettingsPath).readInteger(kApplication, u"CONNECT", 0);
}

void WriteConnectKind(const TInstallationDef &def, int n)
{
    if (n >= 3 || def.RunMode != 0)
        return;
    platform::ProfileFile file(def.LocalSettingsPath);
    // Set here too because this rewrites the same file, which holds the passwords.
    file.setPrivate(true);
    file.writeInteger(kApplication, u"CONNECT", n);
    file.flush();
}

// Does not set def.ConnectionMode; a later WriteLocalSettings without initialise goes by that
// field, so the caller must keep the two in step. The result is 1 in every case.
int LoadConnectionSection(TSystemDef &def, int kind)
{
    const platform::ProfileFile file(def.LocalSettingsPath);
    const QString section = ConnectionSectionName(kind);
    def.ServerHost = file.readString(section, u"HOSTNAME");
    def.GoGlobal = file.readString(section, u"GOGLOBAL", QStringLiteral("NO")) == QStringLiteral("YES");
    // The folder is opened later: its letter case is kept (file names are case-sensitive here).
    def.SystemDataFolder = file.readString(section, u"SYSDIR");
    // The fallback is an argument and so is worked out even when USER is present, which may open
    // the defaults file; the password line does the same. An empty stored value is not replaced by
    // it if the key exists.
    def.DbUser = file.readString(section, u"USER", DefaultDbUser()).toUpper();
    def.DbPassword = file.readString(section, u"PASSWORD", DefaultDbPassword());
    // The group flags start off after each load; the section's GROUP entry is not consulted.
    def.GroupMode = false;
    def.GroupFlag3 = false;
    def.GroupFlag4 = false;
    return 1;
}

// With RunMode not 0, def keeps the connection it already has.
void LoadConnectionSettings(TSystemDef &def, int kind)
{
    if (def.RunMode == 0)
        LoadConnectionSection(def, kind);
}

// Shows nothing: it writes def's current values as the initial file, so def must hold its defaults
// and LocalSettingsPath first. False means the write failed, which PrepareFolders turns into an
// EStartupError.
bool ShowServerSettings(TSystemDef &def)
{
    return WriteLocalSettings(def, true);
}
