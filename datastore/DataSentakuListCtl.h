#pragma once
// TDataSentakuListCtl: the data catalogue of the system database.
//
// The catalogue keeps one row per numbered slot of a group (DATALIST for the standard
// data place, DATALIST_EX for the places above 0 in the server modes), the distributed
// children of combined data sets (CHILD_DATALIST) and, keyed by drive letter, a mirror
// of each shared folder's catalogue (SERVERDATALIST, CHILD_SERVERDATALIST). This object
// lists, reads and writes those rows through the data module's system database and
// converts between a shared data set's folder on the shared side and its local working
// folder below SystemDataFolder.
//
// Every operation runs in the system database's default transaction, started only when
// none is active and ended only when started here, so callers can group operations; a
// failure rolls back what the operation started and leaves as a DbFailure named
// "TDataSentakuListCtl.<operation>" with its message (a database error of a named inner
// step keeps that step's name); the caller that the user started reports it. SQL text
// carries no outside values: table names come from a fixed set, everything else is a
// parameter.
//
// Paths are native: a folder stored with "\" reads with "/". Drive letters of shared
// folders come from the DRIVES map of the local settings file, the network-drive test
// from the mount table (platform/DriveMap.h).

#include "datastore/DataListRec.h"
#include "platform/DriveMap.h"

#include <QString>
#include <optional>

class TDM;
struct TDataInfomationRec;
struct TSharedOutcome;

class TDataSentakuListCtl {
public:
    /// Listing filters of Execute.
    enum ListFilter : int { ListAllRows = 0, ListNamedRows = 1, ListEmptyRows = 2 };
    /// Lookup kinds of GetDataListRecord.
    enum LookupKind : int { LookupBySlot = 0, LookupByFolder = 1 };

    /// Works on dm's system database, settings and error reporter; the settings'
    /// connection mode (of the time of construction), shared-list mode off, empty lists,
    /// data place 0.
    explicit TDataSentakuListCtl(TDM &dm);
    TDataSentakuListCtl(const TDataSentakuListCtl &) = delete;
    TDataSentakuListCtl &operator=(const TDataSentakuListCtl &) = delete;

    // State.
    int connectionMode() const { return m_connectionMode; }
    /// Another mode than the settings'.
    void setConnectionMode(int mode) { m_connectionMode = mode; }
    bool sharedListMode() const { return m_sharedListMode; }
    /// On: every operation on DATALIST / CHILD_DATALIST returns at once with its neutral
    /// result; only the shared-folder catalogue operations work.
    void setSharedListMode(bool on) { m_sharedListMode = on; }
    int listFilter() const { return m_listFilter; }
    void setListFilter(int filter) { m_listFilter = filter; }
    /// Fiscal term filter of Execute; 0 = none.
    int nendoFilter() const { return m_nendoFilter; }
    void setNendoFilter(int nendo) { m_nendoFilter = nendo; }
    /// Company name filter of Execute; empty = none.
    const QString &shougouFilter() const { return m_shougouFilter; }
    void setShougouFilter(const QString &shougou) { m_shougouFilter = shougou; }
    /// The data place in effect: the number given to SetDataPlace in the server modes,
    /// 0 in LOCAL mode.
    int dataPlace() const;
    /// "DATALIST", or "DATALIST_EX" with a data place above 0.
    QString tableName() const;
    /// The rows the last Execute or ServerExecute loaded, each with its children.
    const TDataSentakuRecArray &rows() const { return m_rows; }
    /// All child rows the last Execute or ServerExecute loaded.
    const TDataListArray &childRows() const { return m_childRows; }
    /// The mount table the network-drive test uses; by default the process's own, read
    /// at each use.
    void setMountTable(std::optional<platform::MountTable> mounts) { m_mounts = std::move(mounts); }

    // Operations of the catalogue.
    /// Chooses DATALIST (place 0) or DATALIST_EX restricted to the place.
    void SetDataPlace(int place);
    /// Resets rec (term 1, the group, zero dates), sets its data folder and computes
    /// its local folder.
    void ClearRecord(TDataListRec &rec, const QString &folder) const;
    /// Loads the group's rows (filtered by listFilter, nendoFilter, shougouFilter and
    /// the data place) and all children. Sort kinds: 0 ownOrderBy ("ORDER BY" followed
    /// by catalogue columns, each optionally in UPPER() and with ASC or DESC; any other
    /// text is refused), 1 slot, 2 list name, 3 term, 4 period start, 5 folder,
    /// 6 version, 7 data code; kinds 2 to 7 list named rows before empty rows.
    /// excludeFetched (LOCAL mode only) leaves out rows with KYOYULOCK 1.
    void Execute(bool excludeFetched, int sortKind, bool descending, const QString &ownOrderBy = {});
    /// Shared-list mode only. rebuild 0 lists the mirror rows of the group and the drive
    /// letter of sharedRoot; rebuild 1 deletes them and lists the sub-folders of
    /// sharedRoot (and theirs as children) as empty in-memory rows.
    void ServerExecute(int rebuild, const QString &sharedRoot, int sortKind, bool descending);
    /// The shared folder and the shared and fetched flags of a local working folder
    /// (LOCAL mode). A registered folder, a folder on a network drive and any folder in
    /// the server modes come back unchanged with both flags 0. False for a blank folder.
    bool ConvLocalPathToSharePath(const QString &localFolder, QString &sharedFolder, int &netDrive, int &kyoyuLock);
    /// Sets rec's data folder to the catalogue folder of folder (LOCAL mode: a local
    /// working folder becomes its row's PASNAME) and recomputes its local folder.
    bool GetLocalPathToData(const QString &folder, TDataListRec &rec);
    /// The catalogue row (with its children) of a local working folder: 1 when found.
    int GetSentakuRecByPath(const QString &localFolder, TDataSentakuRec &rec);
    /// Slot number of the row whose PASNAME is folder (the lowest one); 0 when none or
    /// on error.
    int GetRecNoByPath(const QString &folder);
    /// Reads rec by slot (rec.Rec, and rec.RowNo for a child) or by folder (rec.PasName);
    /// true when a row was read.
    bool GetDataListRecord(int kind, TDataListRec &rec);
    /// Reads the children of a combined parent (LOCAL mode) into rec.Children.
    void GetDataListChildRecord(TDataSentakuRec &rec);
    /// Server modes: appends rec as a new slot (highest slot of the group + 1, written
    /// back into rec.Rec).
    bool InsertDataListRecord(TDataListRec &rec);
    /// Stores rec (a child through UpdateDataListChildRecord). In the server modes a slot
    /// whose stored folder is no longer rec's folder is left alone (result true). An
    /// emptied slot loses its children; a shared row is mirrored.
    bool UpdateDataListRecord(const TDataListRec &rec, bool writeNames);
    /// Server modes: the lock column of rec's slot. Sets DATALOCK to lock only where the
    /// row (the same slot, group, place and folder) still holds expected, so that two
    /// computers never both take a data set. The DATALOCK the row holds afterwards (the
    /// other operator's when somebody came first); -1 when the slot holds another data
    /// set now (nothing changed).
    int SetDataLock(const TDataListRec &rec, int expected, int lock);
    /// Stores a child row (LOCAL mode); a shared child is mirrored.
    bool UpdateDataListChildRecord(const TDataListRec &rec, bool writeNames);
    /// Removes rec's row when it is an extra slot (above DataListCnt) and its children.
    bool DeleteDataListRecord(const TDataListRec &rec);
    /// LOCAL mode: removes the children of a parent, or one child row, with their mirror
    /// rows when shared.
    bool DeleteDataListChildRecord(const TDataListRec &rec);
    /// LOCAL mode: fetches rec's shared data set into its working folder (children of a
    /// combined data set into theirs), after bringing rec and its children up to date
    /// from the shared side. The data set's claim (datastore/SharedClaim.h) is taken
    /// first; this computer's own claim left by a run that did not finish is taken back.
    /// 1 fetched (or fetched here already), 0 failed (the claim let go; the cause in
    /// outcome.failure, or outcome.unreachableBox when the shared side cannot be read),
    /// -1 refused (broken, or held by another computer or another run of this one: the
    /// state box "選択データの状態" in outcome.stateBox). Shows nothing: what it has to
    /// tell is in outcome (datastore/SharedOutcome.h), also when it throws. quiet: a
    /// shared side that breaks or goes away while the fetch runs ends it as a refusal or
    /// failure; otherwise it throws std::runtime_error with the message, after letting
    /// go as any failure that throws.
    int FetchSharedDataSet(TDataSentakuRec &rec, bool quiet, TSharedOutcome &outcome);
    /// LOCAL mode: stores rec's fetched data set (and its children) back to the shared
    /// side, when this computer holds its claim. 1 stored (rec and its children no
    /// longer fetched, the claim let go), 0 refused or failed (the data set stays
    /// fetched; the cause in outcome.failure). Shows nothing, as the fetch.
    int StoreSharedDataSet(TDataSentakuRec &rec, TSharedOutcome &outcome);
    /// LOCAL mode: an operator's release of a shared data set whose holder will not come
    /// back: the claim removed whoever holds it, the shared side marked resting, and
    /// this computer's row (when it says fetched) no longer fetched. False with the
    /// cause in outcome.failure; a claim held by a run of this computer that still works
    /// on it is not released. Shows nothing, as the fetch.
    bool ReleaseSharedDataSet(TDataSentakuRec &rec, TSharedOutcome &outcome);
    /// Highest slot number of the group (and place) + increment.
    int GetDataFolderName(int increment);
    /// True when a row of the group (and place) has this folder (letter case ignored).
    bool IsDataPathToroku(const QString &folder);
    /// Server modes: numbers the extra slots consecutively from DataListCnt + 1.
    /// Errors roll back and propagate.
    void RenumberSlots();
    /// Mirrors a shared row into SERVERDATALIST (a child into CHILD_SERVERDATALIST);
    /// names are written when asked and always into a new mirror row.
    bool UpdateServerDataListRecord(const TDataListRec &rec, bool writeNames);
    bool UpdateServerDataListChildRecord(const TDataListRec &rec, bool writeNames);
    /// Deletes one child mirror row (rec.RowNo > 0) or all child mirror rows of the slot.
    bool DeleteServerDataListChildRecord(const TDataListRec &rec);
    /// "sv%.4d": the number of the highest mirror folder "sv…" under sharedRoot +
    /// increment; "sv0001" on any error.
    QString NextServerFolderName(const QString &sharedRoot, int increment);
    /// Copies a data information record into rec.
    void InfoToRecord(const TDataInfomationRec &info, TDataListRec &rec) const;
    /// Name of a data status value.
    static QString StatusName(int status);

    // Path conventions.
    /// A stored folder in native form: every "\" becomes "/".
    static QString NativeFolder(const QString &stored);
    /// Sets rec.LocalPath: for a shared row with a data folder the working folder
    /// "<SystemDataFolder>/%.4d" (a child adds the last component of its shared
    /// folder), otherwise the data folder without trailing "/". When the result equals
    /// the data folder, the shared flag becomes 0.
    void ComputeLocalPath(TDataListRec &rec) const;
    /// The drive letter ("S") of folder from the DRIVES map; empty when none.
    QString DriveLetterOf(const QString &folder) const;
    /// "start ～ end" in "yyyy/mm/dd" or, with the era display on, era form; a zero date
    /// is left blank ("～" when both are).
    static QString PeriodText(QDate start, QDate end);

private:
    bool heldByThisComputer(const TDataListRec &rec) const;
    template <class Body>
    void guarded(const QString &context, const QString &message, Body &&body);
    void connectDef();
    platform::MountTable mounts() const;
    int maxRec();
    void readSharedRows(const QString &letter, int sortKind, bool descending);
    void rebuildSharedRows(const QString &letter, const QString &root);
    void deleteChildRows(const TDataListRec &rec);
    void attachChildren();

    TDM &m_dm;
    int m_connectionMode = 0;
    bool m_sharedListMode = false;
    int m_listFilter = ListAllRows;
    int m_nendoFilter = 0;
    QString m_shougouFilter;
    int m_dataPlace = 0;
    TDataSentakuRecArray m_rows;
    TDataListArray m_childRows;
    std::optional<platform::MountTable> m_mounts;
};
