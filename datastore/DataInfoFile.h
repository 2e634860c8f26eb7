#pragma once
// The description every company data set carries of itself (names, fiscal year,
// versions, counts, its state and the operator who caused it) and its usage marks. In
// LOCAL mode it lives in the data information file beside the company database
// ("tmacc.ini" for "tmacc.fdb"), sections DATASTS and DATAINFO; in the server modes
// nothing is written (every write operation does nothing there).
//
// TDataInfoFile reads the description of the open company database, writes the file and
// its marks and verifies a data set's database; it opens no data set itself, so the data
// module writes a data set's usage mark through it. TDataInfomation (DataInfomation.h)
// adds what opens data sets to read them.

#include <QString>

#include <vector>

struct TInstallationDef;
struct TSystemDef;
class TCompanyDatabase;
class TSystemDatabase;
namespace rdr::fb {
class Field;
}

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

/// The data information file of the data sets and the description of the open one.
class TDataInfoFile {
public:
    /// Works in the settings' connection mode (of the time of construction) until
    /// another is set. The product version list is built here, from the settings and the
    /// machine registry.
    TDataInfoFile(TSystemDef &settings, TSystemDatabase &system, TCompanyDatabase &company);

    int connectionMode() const { return m_connectionMode; }
    void setConnectionMode(int mode) { m_connectionMode = mode; }
    const TDataInfomationRec &currentRec() const { return m_rec; }
    const TSeihinVersionList &versionList() const { return m_versions; }

    /// The data information file of folder: the company database path with ".ini".
    QString InfoFilePath(const QString &folder) const;
    /// Status 1, shared status 1, everything else zero or empty.
    static void ClearInfoRec(TDataInfomationRec &rec);
    /// Reads the description from the open company database into rec (cleared first).
    /// Throws DbFailure "TDataInfomation.GetDataInfoRec" with the message
    /// "基本情報の取得に失敗しました。" when it cannot be read.
    void ReadOpenDataInfo(TDataInfomationRec &rec);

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
    /// Takes the shared status and its operator from folder's information file into rec
    /// (kept as they are when there is no readable file): a description read afresh
    /// from the database knows nothing of them, and rewriting the file with it must not
    /// make a fetched data set look resting.
    void KeepSharedState(const QString &folder, TDataInfomationRec &rec) const;
    /// Writes SHARE_STATUS; 1 removes the shared operator entries, any other value
    /// writes the current operator. LOCAL mode only.
    void SetShareStatus(const QString &folder, int shareStatus);
    /// Validates folder's company database; when it is damaged, marks its catalogue
    /// row and its information file (status 10) and sets the settings'
    /// DataDamagedFlag. 1 passed, 0 damaged; the caller that wants it tells the user
    /// (DataDamagedMessage).
    int VerifyData(const QString &host, const QString &folder);
    /// What the user is told of a data set that VerifyData found damaged.
    static QString DataDamagedMessage();
    /// Product version label of a data version ("%d.%d" when none is known).
    QString VersionLabel(int major, int minor) const;

protected:
    /// "基本情報の取得に失敗しました。(iniファイル)": a description that cannot be read.
    static QString BasicInfoMessage();
    /// A date column as "yyyy/MM/dd"; empty for none.
    static QString DateText(const rdr::fb::Field &field);
    bool writesInfoFile() const;
    void readInfoFile(const QString &folder, TDataInfomationRec &rec);
    void releaseStaleMark(const QString &folder, TDataInfomationRec &rec);
    void writeStatusEntries(const QString &folder, const QString &statusKey, const QString &codeKey,
                            const QString &nameKey, int status, int freeStatus);

private:
    void readDescriptionRows(TDataInfomationRec &rec);

protected:
    TSystemDef &m_settings;
    TSystemDatabase &m_system;
    TCompanyDatabase &m_company;
    int m_connectionMode = 0;
    TDataInfomationRec m_rec;
    TSeihinVersionList m_versions;
};
