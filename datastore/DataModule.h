#pragma once
// TDM: the data module, holder of every connection to the accounting databases.
//
// It is split by database: Def the system database (SystemDatabase.h), Dat the company
// database of the open data set (CompanyDatabase.h), Files the data sets' files on the
// server and the file-management database (ServerFiles.h); ZEN is a third connection
// kept ready for callers. What spans databases stays here: opening and releasing a data
// set (its company database, its usage mark in the data information file and its
// catalogue row), the attachment list, validation and the verification hook, and the
// deferred module start and window close.
//
// The data module is created by the application context from its settings record and
// database error reporter; a default-constructed one uses the process-wide settings
// and desktop (for code that has no context yet).

#include "datastore/CompanyDatabase.h"
#include "datastore/DataInfomation.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/ServerFiles.h"
#include "datastore/SystemDatabase.h"
#include "firebird/Connection.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

class TDM : public TDataInfoServices {
public:
    /// Which database AccDatInConnection asks about.
    enum DatabaseRole { RoleDef = 0, RoleDat = 1 };
    /// Protocols of ValidateAccDat.
    enum Protocol { ProtocolTcp = 0, ProtocolLocal = 3 };

    TDM(TSystemDef &settings, DbErrorReporter &errors);
    /// A data module on the process-wide settings and desktop, with its own reporter.
    TDM();
    ~TDM() override;
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

private:
    TDM(std::unique_ptr<DbErrorReporter> ownErrors, TSystemDef &settings, DbErrorReporter *errors);

    // The reporter a default-constructed module owns; declared first so it exists
    // before the databases that report through it.
    std::unique_ptr<DbErrorReporter> m_ownErrors;
    TSystemDef &m_settings;
    DbErrorReporter &m_errors;

public:
    TSystemDatabase Def;
    TCompanyDatabase Dat;
    TServerFiles Files;
    rdr::fb::Attachment IBDatabaseZEN;
    rdr::fb::Transaction IBTransactionZEN;       ///< read_committed, rec_version, nowait
    rdr::fb::Transaction IBTransactionZENStable; ///< write, consistency

    /// Deferred module start, run by TimerSyoriKidou.
    QString SyoriKidouName;
    int SyoriKidouMode = 0;
    QString SyoriKidouParams;
    /// Deferred window close: the window TimerFormClose closes.
    QPointer<QObject> FormCloseTarget;
    QTimer TimerFormClose;  ///< 100 ms, single shot in effect (the handler disables it)
    QTimer TimerSyoriKidou; ///< 100 ms, single shot in effect

    /// Opens the company database of folder on host (empty: the settings' ServerHost);
    /// markInUse writes status 2 with the operator into the data information file
    /// (LOCAL mode).
    bool fnAccDatConnected(const QString &host, const QString &folder, bool markInUse = true);
    /// Closes the company database of folder; markFree writes status 1 (LOCAL mode);
    /// updateCatalogue copies the data set's description into its catalogue row.
    bool AccDatRelease(const QString &folder, bool markFree = true, bool updateCatalogue = false);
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

    void TimerFormCloseTimer();
    void TimerSyoriKidouTimer();

    /// Logs a database error, shows message and ends the application on a fatal error
    /// (the data module's reporter).
    void ReportDbError(const rdr::fb::FbError &error, const QString &context, const QString &message);
    /// Shows message followed by "[詳細情報]" and detail.
    void ShowErrorDetail(const QString &message, const QString &detail,
                         platform::MessageKind kind = platform::MessageKind::Error);
    bool fatalErrorReported() const { return m_errors.fatalReported(); }

    TSystemDef &settings() const override { return m_settings; }
    DbErrorReporter &errors() const override { return m_errors; }

    // What the data information asks of the module.
    TSystemDatabase &systemDatabase() override { return Def; }
    TCompanyDatabase &companyDatabase() override { return Dat; }
    TServerFiles &serverFiles() override { return Files; }
    bool openDataSet(const QString &host, const QString &folder, bool markInUse) override
    {
        return fnAccDatConnected(host, folder, markInUse);
    }
    void releaseDataSet(const QString &folder, bool markFree) override { AccDatRelease(folder, markFree, false); }
    bool dataSetAttached(const QString &host, const QString &folder) override
    {
        return AccDatInConnection(RoleDat, host, folder, false);
    }
    bool validateCompanyDatabase(bool tcp, const QString &host, const QString &databasePath) override
    {
        return ValidateAccDat(tcp ? ProtocolTcp : ProtocolLocal, host, databasePath);
    }
    void catalogueRecNo(const QString &folder, int &rec, int &rowNo) override { GetDataListRecNo(folder, rec, rowNo); }

private:
    void updateCatalogueRow(const QString &folder, const TDataInfomationRec &rec);
};
