#pragma once
// What the data information and the data-set tools ask of the data module (TDM gives
// it): the settings, the reporter, the three database parts and the data-set operations
// that span them. The data module sits below these users: it writes a data set's usage
// mark through the information file (DataInfoFile.h), never through them.

#include <QString>

struct TSystemDef;
class DbErrorReporter;
class TCompanyDatabase;
class TServerFiles;
class TSystemDatabase;

class TDataInfoServices {
public:
    /// Which database AccDatInConnection asks about.
    enum DatabaseRole { RoleDef = 0, RoleDat = 1 };

    virtual ~TDataInfoServices() = default;
    virtual TSystemDef &settings() const = 0;
    virtual DbErrorReporter &errors() const = 0;
    virtual TSystemDatabase &systemDatabase() = 0;
    virtual TCompanyDatabase &companyDatabase() = 0;
    virtual TServerFiles &serverFiles() = 0;

    /// Opens the company database of folder on host (empty: the settings' ServerHost);
    /// markInUse writes status 2 with the operator into the data information file
    /// (LOCAL mode). Throws DbFailure "TDM.fnAccDatConnected" when the database cannot
    /// be opened or its mark cannot be written (the database is then closed again).
    virtual void fnAccDatConnected(const QString &host, const QString &folder, bool markInUse = true) = 0;
    /// Closes the company database of folder; markFree writes status 1 (LOCAL mode);
    /// updateCatalogue copies the data set's description into its catalogue row.
    /// A release always completes: what fails in it is told by the reporter.
    virtual bool AccDatRelease(const QString &folder, bool markFree = true, bool updateCatalogue = false) = 0;
    /// True when the server (or the embedded engine) reports that database file attached;
    /// keepOwnConnection off leaves this module's own connection out of the count.
    /// A list that cannot be read counts as none attached (told by the reporter).
    virtual bool AccDatInConnection(int role, const QString &host, const QString &folder,
                                    bool keepOwnConnection = false) = 0;
};
