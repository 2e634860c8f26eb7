#pragma once
// TDM: the data module, holder of every connection to the accounting databases.
//
// It is split by database: Def the system database (SystemDatabase.h), Dat the company
// database of the open data set (CompanyDatabase.h), Files the data sets' files on the
// server and the file-management database (ServerFiles.h). What spans databases stays
// here: opening and releasing a data set (its company database, its usage mark in the
// data information file and its catalogue row), the attachment list, validation and
// verification.
//
// The data module is created by the application context from its settings record and
// database error reporter; a default-constructed one uses the process-wide settings
// and desktop (for code that has no context yet).

#include "datastore/CompanyDatabase.h"
#include "datastore/DataInfomation.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/ServerFiles.h"
#include "datastore/SystemDatabase.h"

#include <QString>
#include <memory>

class TDM : public TDataInfoServices {
public:
    TDM(TSystemDef &settings, DbErrorReporter &errors);
    ~TDM() override;
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

private:
    TSystemDef &m_settings;
    DbErrorReporter &m_errors;

public:
    TSystemDatabase Def;
    TCompanyDatabase Dat;
    TServerFiles Files;

    TSystemDef &settings() const override { return m_settings; }
    DbErrorReporter &errors() const override { return m_errors; }

    bool fnAccDatConnected(const QString &host, const QString &folder, bool markInUse = true) override;
    bool AccDatRelease(const QString &folder, bool markFree = true, bool updateCatalogue = false) override;
    bool AccDatInConnection(int role, const QString &host, const QString &folder,
                            bool keepOwnConnection = false) override;
    /// Drops the company database of folder through a connection of its own.
    bool AccDatDropDatabase(const QString &host, const QString &folder);
    bool ValidateAccDat(int protocol, const QString &host, const QString &databasePath) override;
    /// The data verification of folder (TDataInfomation::VerifyData): 1 sound, 0
    /// damaged; 1 without a check when the group setting does not ask and force is off.
    int CheckDataBroken(const QString &host, const QString &folder, bool quiet, bool force);
    void GetDataListRecNo(const QString &folder, int &rec, int &rowNo) override;
    /// The slot and child folder names that follow the "DATA" or "CB_DATA" component.
    static void SplitLocalDataPath(const QString &folder, QString &rec, QString &rowNo);

private:
    // The parts as the data information reaches them; callers of the module use Def,
    // Dat and Files.
    TSystemDatabase &systemDatabase() override { return Def; }
    TCompanyDatabase &companyDatabase() override { return Dat; }
    TServerFiles &serverFiles() override { return Files; }

    void updateCatalogueRow(const QString &folder, const TDataInfomationRec &rec);
};
