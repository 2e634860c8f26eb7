#pragma once
// The description every company data set carries of itself (names, fiscal year,
// versions, counts, its state and the operator who caused it). In LOCAL mode it lives
// in the data information file beside the company database ("tmacc.ini" for
// "tmacc.fdb"), sections DATASTS and DATAINFO; in the server modes it is read from the
// catalogue, the database and the server's attachment list on every read, and nothing
// is written (every write operation does nothing there).
//
// TDataInfomation also decides whether the logged-on operator may use a data set
// (IsUseData), verifies a data set's database (VerifyData) and names the product
// version of a data version (VersionLabel, from TSeihinVersionList).

#include <QString>

#include <vector>

struct TInstallationDef;
struct TSharedOutcome;
struct TSystemDef;
class DbErrorReporter;
class TCompanyDatabase;
class TServerFiles;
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

/// Shared status of a data set: at rest on the shared side, or fetched to a local
/// working folder.
enum ShareStatus : int {
    ShareStatusShared = 1,
    ShareStatusFetched = 2,
};

struct TDataInfomationRec {
    int Status = DataStatusFree;
    int StatusOpCode = 0;
    QString StatusOpName;
    /// The process that holds an in-use mark: its computer, id and start
    /// (platform::ProcessMark). Empty and 0 for a mark the accounting product wrote.
    QString StatusPcName;
    qint64 StatusPid = 0;
    QString StatusPidStart;
    int ShareStatus = ShareStatusShared;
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

/// One entry of the product version list: a data version (major, minor; the third
/// number is always 0) and the product label it is shown with.
struct TSeihinVersion {
    int Major = 0;
    int Minor = 0;
    int Minor2 = 0;
    QString Label;
};

/// The product labels of data versions, searched by "major.minor"; the first entry
/// that matches wins.
///
/// The list holds, in this order:
/// - "09版", "10版", "11版" for the data versions 1.0, 2.0 and 3.0 (edition 0 only);
/// - "%d版" of n + 8 for n.0, n = 4 up to the application version number
///   (TSystemDef::AppVersionNumber, 10: 4.0 is "12版", 10.0 "18版");
/// - entries of the machine registry: below the product key (AppInfo.ini
///   [Application] RegKey, in TSystemDef::RegKey), every direct sub-key whose name,
///   upper-cased, occurs in the upper-cased product name of the run mode gives one entry
///   from its values "Version" ("major.minor.third") and "Type" (the label), unless an
///   entry of the same major and minor exists already. The product name of the run
///   mode is AppInfo.ini's [Zaimu] AppName (TSystemDef::AppName; this program runs
///   only in run mode 0). A sub-key without "Version" or "Type" gives no entry.
class TSeihinVersionList {
public:
    /// What the list is built from.
    struct Source {
        int editionFlag = 0;
        int applicationVersion = 10;
        QString registryPath; ///< the machine registry file
        QString productKey;   ///< key below HKEY_LOCAL_MACHINE
        QString productName;  ///< product name of the run mode
    };

    TSeihinVersionList() = default;
    explicit TSeihinVersionList(const Source &source);
    /// The source for the shared settings and this computer's machine registry.
    static Source SourceOf(const TInstallationDef &settings);

    const std::vector<TSeihinVersion> &entries() const { return m_entries; }
    /// The label of major.minor, or the text "major.minor" when none is known.
    QString Label(int major, int minor) const;

private:
    void add(int major, int minor, const QString &label);
    std::vector<TSeihinVersion> m_entries;
};

/// What the data information and the data-set tools ask of the data module (TDM gives
/// it): the settings, the reporter, the three database parts and the data-set operations
/// that span them. Opening a data set writes its usage mark here, and reading the
/// description opens the data set: this interface keeps that round trip from tying the
/// two files together.
class TDataInfoServices {
public:
    /// Which database AccDatInConnection asks about.
    enum DatabaseRole { RoleDef = 0, RoleDat = 1 };
    /// Protocols of ValidateAccDat.
    enum Protocol { ProtocolTcp = 0, ProtocolLocal = 3 };

    virtual ~TDataInfoServices() = default;
    virtual TSystemDef &settings() const = 0;
    virtual DbErrorReporter &errors() const = 0;
    virtual TSystemDatabase &systemDatabase() = 0;
    virtual TCompanyDatabase &companyDatabase() = 0;
    virtual TServerFiles &serverFiles() = 0;

    /// Opens the company database of folder on host (empty: the settings' ServerHost);
    /// markInUse writes status 2 with the operator into the data information file
    /// (LOCAL mode). Failures are reported; false then.
    virtual bool fnAccDatConnected(const QString &host, const QString &folder, bool markInUse = true) = 0;
    /// Closes the company database of folder; markFree writes status 1 (LOCAL mode);
    /// updateCatalogue copies the data set's description into its catalogue row.
    virtual bool AccDatRelease(const QString &folder, bool markFree = true, bool updateCatalogue = false) = 0;
    /// True when the server (or the embedded engine) reports that database file attached;
    /// keepOwnConnection off leaves this module's own connection out of the count.
    virtual bool AccDatInConnection(int role, const QString &host, const QString &folder,
                                    bool keepOwnConnection = false) = 0;
    /// Full read-only validation of databasePath; true when it passes or cannot be reached.
    virtual bool ValidateAccDat(int protocol, const QString &host, const QString &databasePath) = 0;
    /// Catalogue slot and child numbers of folder.
    virtual void GetDataListRecNo(const QString &folder, int &rec, int &rowNo) = 0;
};

class TDataInfomation {
public:
    /// Works on the data module's connections in the settings' connection mode (of the
    /// time of construction) until another is set. The product version list is built
    /// here, from the settings and the machine registry.
    explicit TDataInfomation(TDataInfoServices &dm);

    int connectionMode() const { return m_connectionMode; }
    void setConnectionMode(int mode) { m_connectionMode = mode; }
    const TDataInfomationRec &currentRec() const { return m_rec; }
    const TSeihinVersionList &versionList() const { return m_versions; }

    /// The data information file of folder: the company database path with ".ini".
    QString InfoFilePath(const QString &folder) const;
    /// Status 1, shared status 1, everything else zero or empty.
    static void ClearInfoRec(TDataInfomationRec &rec);
    /// Reads the description from the open company database, or from folder's, opened
    /// for it without the usage mark, when none is open. 1 on success, 0 on failure (also
    /// when none is open and folder is empty); a statement error (isc_dsql_error)
    /// propagates.
    int GetDataInfoRec(TDataInfomationRec &rec, const QString &folder = {});

    /// The description of the data set in folder, with the database server host.
    /// An empty folder gives 1 and the cleared record.
    /// LOCAL mode: 0 when the folder holds neither the database nor the information
    /// file. A database without an information file (on a folder that is not on a
    /// network drive) is opened with the usage mark and released at once, which writes
    /// the file; when it cannot be opened the status is 0. Then the file is read with
    /// its defaults; a file that exists but cannot be read gives status 0.
    /// Server modes: status 3 with the locking operator when the catalogue row is
    /// locked; else the description from the database with status 2 when the server
    /// lists it attached, 1 when not, 0 when it cannot be opened.
    /// An empty list name becomes the company name. Otherwise 1.
    int ReadIniFile(const QString &host, const QString &folder, TDataInfomationRec &rec);
    /// ReadIniFile with the shared settings' server host.
    int ReadDataInfo(const QString &folder, TDataInfomationRec &rec);
    /// Writes rec into folder's information file: section "DATASTS", "DATAINFO" or
    /// both (empty). LOCAL mode only. Throws std::runtime_error when the file cannot
    /// be written.
    void WriteIniFile(const QString &folder, const QString &section, const TDataInfomationRec &rec);
    /// Writes one value of folder's information file, or deletes the key, then pauses
    /// 10 ms (other computers may share the file). LOCAL mode only; throws
    /// std::runtime_error when the file cannot be written.
    void WriteIniValue(const QString &folder, const QString &section, const QString &key, const QString &value,
                       bool deleteKey);
    /// Writes STATUS; status 1 removes the operator entries, any other status writes
    /// the current operator. Status 2 also writes this process as the holder of the
    /// mark, every other status removes the holder. LOCAL mode only.
    void SetStatus(const QString &folder, int status);
    /// Sets rec's holder of the in-use mark to this process on this computer.
    void MarkHeldByThisProcess(TDataInfomationRec &rec) const;
    /// True when rec carries an in-use mark made on this computer by a process that no
    /// longer runs. A mark without a holder, or of another computer, is never stale.
    bool IsStaleInUseMark(const TDataInfomationRec &rec) const;
    /// True when rec's in-use mark was written by this process: its holder names this
    /// computer and this process (id and start).
    bool IsHeldByThisProcess(const TDataInfomationRec &rec) const;
    /// True when folder's information file carries an in-use mark (status 2) that this
    /// process did not write: the accounting product's (no holder), another computer's,
    /// or another live process's. A mark left by a crashed run on this computer is
    /// taken back first and counts as free. LOCAL mode only (false otherwise, and for a
    /// folder without the file). rec, when given, receives what the file says.
    bool IsInUseByAnother(const QString &folder, TDataInfomationRec *rec = nullptr);
    /// Server modes: true when the catalogue row of folder carries a lock (the lock
    /// column of the data selection); rec, when given, receives status 3 and the locking
    /// operator. False in LOCAL mode, where a lock is the status of the information file.
    bool IsLockedInCatalogue(const QString &folder, TDataInfomationRec *rec = nullptr);
    /// Takes the shared status and its operator from folder's information file into rec
    /// (kept as they are when there is no readable file): a description read afresh
    /// from the database knows nothing of them, and rewriting the file with it must not
    /// make a fetched data set look resting.
    void KeepSharedState(const QString &folder, TDataInfomationRec &rec) const;
    /// Writes SHARE_STATUS; 1 removes the shared operator entries, any other value
    /// writes the current operator. LOCAL mode only.
    void SetShareStatus(const QString &folder, int shareStatus);
    /// Reads folder's description into the current record and, when its shared status
    /// differs from shareStatus, writes shareStatus. True when it differed.
    bool SetShareStatusIfChanged(const QString &folder, int shareStatus);
    /// Brings the shared data set of sharedFolder into localFolder (created when missing)
    /// and marks it fetched by the current operator on both sides. 1 fetched, 0 failed
    /// (the copy failed, or the shared folder is missing), -1 refused: broken on the
    /// shared side, or fetched by somebody (the local copy is refreshed, not taken
    /// over). claimed: this computer holds the data set's claim, so a shared status 2 is
    /// its own (a fetch that did not finish). Unless quiet, a missing shared folder or a
    /// broken shared copy raises std::runtime_error with the message. A copy that fails
    /// (a full local disk, say) gives 0 with its cause in outcome.failure; the shared
    /// side then shows status 1 again. A refresh that fails is kept in outcome.notices.
    int FetchCopy(const QString &sharedFolder, const QString &localFolder, bool quiet, bool claimed,
                  TSharedOutcome &outcome);
    /// Copies localFolder's transfer unit into sharedFolder, all files or none, with
    /// status 7 on the shared side meanwhile. The shared folder is made only when
    /// createShared (a new distributed child); otherwise a shared folder that is gone
    /// fails the copy. 1 copied; 0 failed with the cause in outcome.failure. The marks of
    /// a finished store are the caller's (TDataSentakuListCtl::StoreSharedDataSet).
    int StoreCopy(const QString &sharedFolder, const QString &localFolder, bool createShared, TSharedOutcome &outcome);
    /// The transfer unit of a data folder: "<folder>/<database name>.*".
    QString TransferPattern(const QString &folder) const;

    /// Rewrites a section of folder's information file (LOCAL mode only). "DATAINFO":
    /// the description read afresh from the database (the section is kept as it is when
    /// the database cannot be read); "DATASTS": the state of a free data set (status 1,
    /// shared status 1, no operators). Without a section the data set is opened with
    /// the usage mark and released, which rewrites the whole file (not for a folder on
    /// a network drive).
    void RefreshIniFile(const QString &folder, const QString &section);
    /// The description from folder's database (opened without marking); 1 on success,
    /// 0 when the database does not exist or cannot be read.
    int GetDataInfoFromDb(const QString &folder, TDataInfomationRec &rec);
    /// Writes rec's list name (cut to 40 CP932 bytes without splitting a character,
    /// then stripped of half- and full-width blanks; blank: the stored name is kept)
    /// and update lock into the company database of folder. False when the data set
    /// could not be opened (the opening reports that).
    bool UpdateDataInfomation(const QString &host, const QString &folder, const TDataInfomationRec &rec);
    /// True when the logged-on operator may use the data set in folder: always when its
    /// database does not exist or the operator may use every data set; otherwise when
    /// the operator is permitted on the data set and holds a right on each of its
    /// branches (TSitenList). A refusal is shown as a warning.
    bool IsUseData(const QString &folder);
    /// Validates folder's company database; when it is damaged, marks its catalogue
    /// row and its information file (status 10) and, unless quiet, says so.
    /// 1 passed, 0 damaged.
    int VerifyData(const QString &host, const QString &folder, bool quiet);
    /// Product version label of a data version ("%d.%d" when none is known).
    QString VersionLabel(int major, int minor) const;

    /// listName cut to maxBytes CP932 bytes without splitting a double-byte character,
    /// then stripped of leading and trailing half- and full-width blanks. Throws
    /// std::runtime_error for a character CP932 cannot hold.
    static QString CutListName(const QString &listName, int maxBytes = 40);

private:
    bool writesInfoFile() const;
    bool dataFileExists(const QString &folder);
    void readInfoFile(const QString &folder, TDataInfomationRec &rec);
    void readServerDescription(const QString &host, const QString &folder, TDataInfomationRec &rec);
    bool readLock(const QString &host, const QString &folder, TDataInfomationRec &rec);
    int readDescription(TDataInfomationRec &rec, const QString &context);
    void releaseStaleMark(const QString &folder, TDataInfomationRec &rec);
    void writeStatusEntries(const QString &folder, const QString &statusKey, const QString &codeKey,
                            const QString &nameKey, int status, int freeStatus);

    TDataInfoServices &m_dm;
    int m_connectionMode = 0;
    TDataInfomationRec m_rec;
    TSeihinVersionList m_versions;
};
