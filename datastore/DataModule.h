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
    bool m_fatal = false;
    QString m_datName; // the company database asked for last, also when that failed
};
