#pragma once
// TDM: the one process-wide holder of the connections to the accounting databases.
//
// Roles: DEF the system database (catalogue, operators, settings), DAT the company
// database of the open data set, FileMan the file-management database, ZEN a third
// connection kept ready for callers. Every operation on DEF or DAT starts the default
// transaction of its database only when none is active, and commits or rolls back only
// what it started, so callers can group operations in one transaction.
//
// Database failures are reported through ReportDbError, which appends them to the log
// "ErrFbAccess.log" and rewrites "ErrFbAccess.txt" in the log folder; a lost network
// connection or an internal server consistency error ends the application, and from
// then on every further report is silent.

#include "datastore/AccInfo.h"
#include "firebird/Connection.h"
#include "firebird/FbError.h"
#include "platform/MessageBox.h"

#include <QPointer>
#include <QString>
#include <QTimer>

class TDM {
public:
    /// Which database AccDatInConnection asks about.
    enum DatabaseRole { RoleDef = 0, RoleDat = 1 };
    /// Protocols of ValidateAccDat.
    enum Protocol { ProtocolTcp = 0, ProtocolLocal = 3 };

    TDM();
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // Databases and their transactions.
    rdr::fb::Attachment IBDatabaseDEF;
    rdr::fb::Attachment IBDatabaseDAT;
    rdr::fb::Attachment IBDatabaseZEN;
    rdr::fb::Attachment IBFileMan;
    rdr::fb::Transaction IBTransactionDEF;        ///< read_committed, rec_version, nowait
    rdr::fb::Transaction IBTransactionDAT;        ///< read_committed, rec_version, nowait
    rdr::fb::Transaction IBTransactionDATSS;      ///< concurrency, nowait
    rdr::fb::Transaction IBTransactionDATStable;  ///< write, consistency
    rdr::fb::Transaction IBTransactionDAT_Thread; ///< read_committed, rec_version, nowait
    rdr::fb::Transaction IBTransactionZEN;        ///< read_committed, rec_version, nowait
    rdr::fb::Transaction IBTransactionZENStable;  ///< write, consistency
    rdr::fb::Transaction IBTransFileMan;          ///< read_committed, rec_version, nowait

    // Group and operator settings that the system definition loads.
    /// "データ破損チェック区": 1 runs the data verification after a failed connection.
    int DataBrokenCheck = 0;
    /// "サーバのデータの場所": data place number; above 0 (server modes) the catalogue
    /// table is DATALIST_EX with that DATAPLACEREC.
    int ServerDataPlace = 0;

    // Operator settings, registries and company information (loaded by fnGetSysDef
    // and fnGetAccInfo; one copy for the process, kept here).
    /// The operator's settings row as loaded, changed by callers since.
    TSysDefRec SysDef;
    /// The office of the installation.
    TOfficeInfo OfficeInfo;
    /// SYSTEMINI record 20: 1 opens every data set to every operator.
    int AllDataOpenFlag = 0;
    /// The logged-on operator may use every data set (set by the logon).
    bool OperatorUnrestricted = false;
    /// Per-operator preference values of the accounting product, by registry key, in
    /// their stored text form; written back by fnPutSysDef.
    QMap<QString, QString> OperatorPreferences;
    /// The basic information of the open data set.
    TAccInfo AccInfo;

    /// Deferred module start, run by TimerSyoriKidou.
    QString SyoriKidouName;
    int SyoriKidouMode = 0;
    QString SyoriKidouParams;
    /// Deferred window close: the window TimerFormClose closes.
    QPointer<QObject> FormCloseTarget;
    QTimer TimerFormClose;  ///< 100 ms, single shot in effect (the handler disables it)
    QTimer TimerSyoriKidou; ///< 100 ms, single shot in effect

    // Names and connection strings.
    /// The configured system database file name ("tmaccdef.fdb" when not set).
    static QString DataDefFileName();
    /// The configured company database file name ("tmacc.fdb" when not set).
    static QString DataFileName();
    static QString FileManFileName() { return QStringLiteral("tmfileman.fdb"); }
    /// The database name of file in folder on host: "host:folder/file" in the server
    /// modes unless the host is "127.0.0.1", else "folder/file".
    static QString ConnectionString(const QString &host, const QString &folder, const QString &file);
    /// User, password and "SJIS_0208" of the shared settings, dialect 3.
    static rdr::fb::ConnectParams ConnectionParams();

    // Connections.
    /// Connects DEF (host empty: ServerHost). With showErrors off a failure propagates.
    bool fnAccDefConnected(const QString &host = {}, bool showErrors = true);
    /// Connects FileMan when its file exists; false without a message otherwise.
    bool fnFileManConnected(const QString &host = {});
    /// Opens the company database of folder (empty: DataPath); markInUse writes
    /// status 2 with the operator into the data information file (LOCAL mode).
    bool fnAccDatConnected(const QString &host = {}, const QString &folder = {}, bool markInUse = true);
    /// Closes the company database; markFree writes status 1 (LOCAL mode);
    /// updateCatalogue copies the data set's description into its catalogue row.
    bool AccDatRelease(const QString &folder = {}, bool markFree = true, bool updateCatalogue = false);
    /// True when the server (or the embedded engine) reports that database file attached.
    bool AccDatInConnection(int role, const QString &host, const QString &folder, bool keepOwnConnection = false);
    /// Drops the company database of folder through a connection of its own.
    bool AccDatDropDatabase(const QString &host, const QString &folder);
    /// Full read-only validation of databasePath; true when it passes or cannot be reached.
    bool ValidateAccDat(int protocol, const QString &host, const QString &databasePath);
    /// The verification hook's result for folder, or 1 when no check runs.
    int CheckDataBroken(const QString &host, const QString &folder, bool quiet, bool force);
    /// Catalogue slot and child numbers of folder.
    void GetDataListRecNo(const QString &folder, int &rec, int &rowNo);
    /// The slot and child folder names that follow the "DATA" or "CB_DATA" component.
    static void SplitLocalDataPath(const QString &folder, QString &rec, QString &rowNo);

    // Files on the database server (server modes) or on this computer (LOCAL).
    /// Runs a file operation on the server's disk: mode FEXIST, FCOPY, FDEL, DEXIST,
    /// MKDIR or RMDIR (any letter case). Unknown modes give false at once.
    bool ServerFileOperation(const QString &mode, const QString &path1, const QString &path2 = {});
    /// The server's short (canonical) form of a path; empty on failure (reported).
    void ServerLongToShortFileName(const QString &longName, QString &shortName);
    bool ModeFileExists(const QString &path);
    bool ModeDirectoryExists(const QString &path);
    bool ModeCreateDir(const QString &path);
    bool ModeRemoveDir(const QString &path);
    bool ModeDeleteFile(const QString &path);
    bool ModeCopyFile(const QString &source, const QString &destination);
    bool ModeMoveFile(const QString &source, const QString &destination);

    // Operator settings (system database).
    /// Loads the operator's settings row (creating it on first use), the office and
    /// all-data records of SYSTEMINI and the operator's registry values, in one
    /// transaction. Sets DataPath, SharedAutoStore and the era display switch.
    bool fnGetSysDef();
    /// Writes the operator's settings row back (DataDir := DataPath, ZenkaiDrive := the
    /// shared drive letter, Reserve4 bit 1 := SharedAutoStore) and the preference keys.
    bool fnPutSysDef();
    /// Deletes the logon record of this process's operator.
    void DeleteLogonInfo();
    /// Reads one SYSTEMINI record into rec (cleared first); true on success. Inside a
    /// caller's transaction a database error is raised instead of reported.
    bool GetSysIni(TSysIniRec &rec);
    /// Updates or inserts one SYSTEMINI record.
    bool SetSysIni(const TSysIniRec &rec);
    /// Fills the process-wide era table from GENGO; the built-in eras when it stays empty.
    void LoadGengoTable();

    // Typed registries. A missing key is created with the default; the stored type
    // word is not consulted on reading.
    /// Reads key of operatorCode from SYSREG; false after a reported failure (value
    /// then holds the default).
    bool funcGetSysReg(const QString &key, const QString &typeWord, const QString &defaultText, int operatorCode,
                       TRegValue &value);
    bool GetOperatorSysReg(const QString &key, const QString &typeWord, const QString &defaultText, TRegValue &value);
    bool PutOperatorSysReg(const QString &key, const QString &typeWord, const TRegValue &value);
    bool funcPutSysReg(const QString &key, const QString &typeWord, const TRegValue &value, int operatorCode);
    /// Reads a company registry value; database errors roll back and are raised.
    void GetAccReg(const QString &section, const QString &key, const QString &typeWord, const QString &defaultText,
                   TRegValue &value);
    /// Writes a company registry value; database errors roll back and are raised.
    void PutAccReg(const QString &section, const QString &key, const QString &typeWord, const TRegValue &value);

    // Company information (company database).
    /// Loads the basic information of the open data set into AccInfo.
    bool fnGetAccInfo();
    /// "major.minor1.minor2" of ACCVERSION record 1, or "0.0.0".
    void fnGetDataBaseVer(QString &version);
    /// True for an operator who may use every data set.
    bool IsAllDataOperator() const;
    /// True when the operator may use the open data set.
    bool IsDataPermitted();
    /// "法人", "個人" or "医療法人"; raises std::runtime_error on an unknown type.
    static QString DataTypeName(int dataType);
    /// The kind name of a code type of the data type; raises on an unaccepted pair.
    static QString DataKindName(int dataType, int codeType);
    bool fnExistence_Table(const QString &table);
    bool fnExistence_Field(const QString &table, const QString &field);
    /// Journal counts of one branch (empty: all branches).
    qint64 GetYukouSiwakeCount(const QString &branch = {});
    qint64 GetUpDelSiwakeCount(const QString &branch = {});
    qint64 GetSiwakeCount(const QString &branch = {});
    /// Account code and user code of a system account name (empty when not found).
    void SetSystemCode(const QString &name, QString &accountCode, QString &userCode);
    /// Stores the data password of the open data set enciphered (empty: none).
    void PutDataPassword(const QString &password);

    // Timers.
    void TimerFormCloseTimer();
    void TimerSyoriKidouTimer();

    // Errors.
    /// Logs a database error, shows message (when not empty) and ends the application
    /// on a fatal error. Silent once a fatal error was reported.
    void ReportDbError(const rdr::fb::FbError &error, const QString &context, const QString &message);
    /// Shows message followed by "[詳細情報]" and detail (nothing when both are empty).
    static void ShowErrorDetail(const QString &message, const QString &detail,
                                platform::MessageKind kind = platform::MessageKind::Error);
    /// Set by the first fatal database error; stays set.
    bool fatalErrorReported() const { return m_fatal; }

private:
    bool connectDatabase(rdr::fb::Attachment &db, const QString &host, const QString &folder, const QString &file);
    void updateCatalogueRow(const QString &folder, const struct TDataInfomationRec &rec);
    bool readSysReg(const QString &key, const QString &typeWord, const QString &defaultText, int operatorCode,
                    TRegValue &value, bool raise);
    void readAccInfo();
    bool m_fatal = false;
    QString m_datName; // the company database asked for last, also when that failed
};
