#pragma once
// The description every company data set carries of itself (names, fiscal year,
// versions, counts, its state and the operator who caused it). In LOCAL mode it lives
// in the data information file beside the company database ("tmacc.ini" for
// "tmacc.fdb"), sections DATASTS and DATAINFO.

#include <QString>

struct TSystemDef;
class DbErrorReporter;
class TCompanyDatabase;
class TSystemDatabase;

/// Data status values of a data folder.
enum DataStatus : int {
    DataStatusUnknown = 0,
    DataStatusFree = 1,
    DataStatusInUse = 2,
    DataStatusLocked = 3,
    DataStatusSaving = 4,
    DataStatusRestoring = 5,
    DataStatusCopying = 6,
    DataStatusPasting = 7,
    DataStatusDeleting = 8,
    DataStatusCreating = 9,
    DataStatusBroken = 10,
};

struct TDataInfomationRec {
    int Status = DataStatusFree;
    int StatusOpCode = 0;
    QString StatusOpName;
    int ShareStatus = 1;
    int ShareOpCode = 0;
    QString ShareOpName;
    int UpdateLock = 0;
    QString DataListName;
    QString DataCode;
    int DataType = 0;
    int CodeType = 0;
    QString Shougou;
    QString Kana;
    int Nendo = 0;
    QString Kishu;  ///< "yyyy/MM/dd"
    QString Kimatu; ///< "yyyy/MM/dd"
    int Tanto = 0;
    int Siten = 0;
    int SitenCnt = 0;
    int Bumon = 0;
    int BumonCnt = 0;
    int Siwake = 0;
    int TotalSiwake = 0;
    int VerMajor = 0, VerMinor1 = 0, VerMinor2 = 0;
    QString VerText;
    int Gassan = 0;
    int UseMyNumber = 0;
};

/// What the data information asks of the data module (TDM gives it). Opening a data set
/// writes its usage mark here, and reading the description opens the data set: this
/// interface keeps that round trip from tying the two files together.
class TDataInfoServices {
public:
    virtual ~TDataInfoServices() = default;
    virtual TSystemDef &settings() const = 0;
    virtual DbErrorReporter &errors() const = 0;
    virtual TSystemDatabase &systemDatabase() = 0;
    virtual TCompanyDatabase &companyDatabase() = 0;
    /// Opens the company database of the chosen data set without the usage mark.
    virtual bool connectCompanyDatabase() = 0;
    /// Full read-only validation of a company database file on host (tcp) or here.
    virtual bool validateCompanyDatabase(bool tcp, const QString &host, const QString &databasePath) = 0;
    /// Catalogue slot and child numbers of folder.
    virtual void catalogueRecNo(const QString &folder, int &rec, int &rowNo) = 0;
};

class TDataInfomation {
public:
    /// Works on the data module's connections; connection mode 0 until set.
    explicit TDataInfomation(TDataInfoServices &dm);

    int connectionMode() const { return m_connectionMode; }
    void setConnectionMode(int mode) { m_connectionMode = mode; }
    const TDataInfomationRec &currentRec() const { return m_rec; }

    /// The data information file of folder: the company database path with ".ini".
    QString InfoFilePath(const QString &folder) const;
    /// Status 1, shared status 1, everything else zero or empty.
    static void ClearInfoRec(TDataInfomationRec &rec);
    /// Reads the description from the company database (connecting DAT when needed).
    /// 1 on success, 0 on failure; a statement error (isc_dsql_error) propagates.
    int GetDataInfoRec(TDataInfomationRec &rec);
    /// Writes rec into folder's information file: section "DATASTS", "DATAINFO" or
    /// both (empty). LOCAL mode only. Throws std::runtime_error when the file cannot
    /// be written.
    void WriteIniFile(const QString &folder, const QString &section, const TDataInfomationRec &rec);
    /// Writes STATUS; status 1 removes the operator entries, any other status writes
    /// the current operator. LOCAL mode only.
    void SetStatus(const QString &folder, int status);
    /// Validates folder's company database; when it is damaged, marks its catalogue
    /// row and its information file (status 10) and, unless quiet, says so.
    /// 1 passed, 0 damaged.
    int VerifyData(const QString &host, const QString &folder, bool quiet);
    /// Product version label of a data version ("%d.%d" when none is known).
    QString VersionLabel(int major, int minor) const;

private:
    bool writesInfoFile() const;
    TDataInfoServices &m_dm;
    int m_connectionMode = 0;
    TDataInfomationRec m_rec;
};
