#pragma once
// TSystemDef: the shared settings of a program run, owned by the application context, in
// four parts by who writes them: the installation (the start-up), the connection (the
// local settings file, the logon's choice), the operator session (the logon) and the
// chosen data set (the data selection).

#include <QString>
#include <QStringList>
#include <cstdint>

enum ConnectionModeKind : int { LOCAL = 0, SERVER = 1, SBC = 2 };

/// The installation: the folder layout, this computer and the program, and the copies
/// of AppInfo.ini's values. Filled by the start-up (PrepareFolders, ApplyAppInfo, the
/// edition, the program's name) and only read afterwards.
struct TInstallationDef {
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
    QString LocalSettingsPath;

    // Computer.
    QString ComputerName;
    QString WindowsUserName;
    int RunMode = 0;

    // Application.
    QString AppDisplayName;
    int EditionFlag = 0;
    /// The version number of this product line: data versions 4.0 up to n.0 get the
    /// product labels "12版" ... ("%d版" of n + 8).
    int AppVersionNumber = 10;
    int WindowsMajorVersion = 6;
    int SelectionListColors[3] = {0, 0, 0}; // 0x00BBGGRR, set by the edition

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

/// The connection to the databases: the mode the logon chose, the data server with its
/// data folder, and the database user. Read from the local settings file by the start-up
/// and by the logon (the section of the chosen kind), written by the data-server
/// settings dialog. Attachments and tools take their parameters from it through
/// datastore/Connections.h.
struct TConnectionDef {
    int ConnectionMode = LOCAL;
    QString ServerHost;
    /// The system data folder: this computer's below DataRootFolder, or the data
    /// server's (SYSDIR of the connection section).
    QString SystemDataFolder;
    QString DbUser, DbPassword;
    bool GoGlobal = false;
    bool GroupMode = false;
    bool GroupFlag3 = false; // the two further group flags of the connection settings
    bool GroupFlag4 = false;
    int GroupId = 10000;
    int SolutionKind = 0;
};

/// The logged-on operator: written by the logon (RunLogonAttempt) only.
struct TOperatorSession {
    int OperatorCode = 0;
    int LoginCode = 0;
    QString OperatorName;
    int JobLevel = 0;
    bool OfficeOperator = false;
    bool MyNumberAdmin = false;
    QString ServerTempFolder;
};

/// The data set chosen to work on, with the options of the choice that the operator's
/// settings row keeps (the shared data's drive and switches). What opens, exports or
/// releases a data set receives its folder as an argument; DataPath records the choice.
struct TChosenDataSet {
    /// Cleared at start-up, the operator's last choice at logon, then the data
    /// selection's: what its box leaves and what its step ends with.
    QString DataPath;
    QString SelectedSharePath;
    QStringList DestinationPaths;
    int CurrentDataPlace = 0;
    QString DataVersion;
    int DataDamagedFlag = 0;

    // Shared data.
    bool SharedAutoStore = false;
    QString SharedDrive;
    bool SharedListAutoUpdate = false;
};

/// The settings of one program run, one part for each writer.
struct TSystemDef : TInstallationDef, TConnectionDef, TOperatorSession, TChosenDataSet {};

/// The program's name in its messages, "ラドミス連動コンポーネント": what AppDisplayName
/// becomes once the program runs.
QString ProgramDisplayName();
/// AppDisplayName, or the program's name while AppDisplayName is still empty (during
/// start-up, which clears it), so that no message lacks the name.
QString DisplayNameOf(const TInstallationDef &def);
