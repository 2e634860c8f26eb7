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
#include "datastore/DataInfoFile.h"
#include "datastore/DataInfoServices.h"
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

    void fnAccDatConnected(const QString &host, const QString &folder, bool markInUse = true) override;
    bool AccDatRelease(const QString &folder, bool markFree = true, bool updateCatalogue = false) override;
    bool AccDatInConnection(int role, const QString &host, const QString &folder,
                            bool keepOwnConnection = false) override;
    /// Drops the company database of folder through a connection of its own. False for
    /// an empty folder; throws DbFailure "TDM.AccDatDropDatabase" when it cannot be dropped.
    bool AccDatDropDatabase(const QString &host, const QString &folder);
    /// The data verification of folder (TDataInfoFile::VerifyData): 1 sound, 0
    /// damaged; 1 without a check when the group setting does not ask and force is off.
    /// The caller that tells the user shows TDataInfoFile::DataDamagedMessage().
    int CheckDataBroken(const QString &host, const QString &folder, bool force);

private:
    // The parts as the data information reaches them; callers of the module use Def,
    // Dat and Files.
    TSystemDatabase &systemDatabase() override { return Def; }
    TCompanyDatabase &companyDatabase() override { return Dat; }
    TServerFiles &serverFiles() override { return Files; }

    TDataInfoFile infoFile() { return TDataInfoFile(m_settings, Def, Dat); }
    void writeInUseMark(const QString &folder);
    bool describeForRelease(TDataInfoFile &info, const QString &folder, TDataInfomationRec &rec);
    void updateCatalogueRow(const QString &folder, const TDataInfomationRec &rec);
};
