#pragma once
// TSystemDef: the shared settings (folder layout, connection, operator, chosen data).
// One record per program run, owned by the application context, filled at start-up and
// updated by logon, data selection and the source-data step.

#include <QString>
#include <QStringList>
#include <cstdint>

enum ConnectionModeKind : int { LOCAL = 0, SERVER = 1, SBC = 2 };

struct TSystemDef {
    // Folder layout (PrepareFolders).
    QString ProgramFolder;
    QString SystemRootFolder;
    QString PrintFolder, HelpFolder, SqlFolder;
    QString DataRootFolder;
    QString IniFolder, LogFolder, TempFolder;
    QString WorkFolder;
    QString WindowsSystemFolder;
    QString UserDocumentsFolder;
    QString LedgerWorkFolder;
    QString SystemDataFolder;
    QString LocalSettingsPath;

    // Chosen data.
    QString DataPath;
    QString SelectedSharePath;
    QStringList DestinationPaths;
    int CurrentDataPlace = 0;
    QString DataVersion;
    int DataDamagedFlag = 0;

    // Computer, connection and database user.
    QString ComputerName;
    QString WindowsUserName;
    QString ServerHost;
    QString DbUser, DbPassword;
    bool GoGlobal = false;
    bool GroupMode = false;
    bool GroupFlag3 = false; // the two further group flags of the connection settings
    bool GroupFlag4 = false;
    int GroupId = 10000;
    int ConnectionMode = LOCAL;
    int SolutionKind = 0;
    int RunMode = 0;

    // Application.
    QString AppDisplayName;
    int EditionFlag = 0;
    /// The version number of this product line: data versions 4.0 up to n.0 get the
    /// product labels "12版" ... ("%d版" of n + 8).
    int AppVersionNumber = 10;
    int WindowsMajorVersion = 6;
    int SelectionListColors[3] = {0, 0, 0}; // 0x00BBGGRR, set by the edition

    // Shared data.
    bool SharedAutoStore = false;
    QString SharedDrive;
    bool SharedListAutoUpdate = false;

    // Logged-on operator.
    int OperatorCode = 0;
    int LoginCode = 0;
    QString OperatorName;
    int JobLevel = 0;
    bool OfficeOperator = false;
    bool MyNumberAdmin = false;
    QString ServerTempFolder;

    // Copies of AppInfo.ini values (ApplyAppInfo).
    QString CompanyName, CompanyUrl, Since;
    QString RegKey; // [Application] RegKey: the product's key in the machine registry
    QString AppName, HomeDir, ShareDir, ServerDir, ServerTempDir;
    QString AppTitle; // [Zaimu] AppTitle: the accounting product's title, as its data folder is named to users
    QString DataDefFile, DataFile, DataBackupFile, DataIniFile;
    QStringList DataInitFiles; // DataInitFile formatted with 11, 21, 22, 23, 31
    QString EChoboDataDir;
    QString VivuriroDataDir, VivuriroDataBackupFile;
    int DataListCnt = 120;
};

/// The program's name in its messages, "ラドミス連動コンポーネント": what AppDisplayName
/// becomes once the program runs.
QString ProgramDisplayName();
/// AppDisplayName, or the program's name while AppDisplayName is still empty (during
/// start-up, which clears it), so that no message lacks the name.
QString DisplayNameOf(const TSystemDef &def);
