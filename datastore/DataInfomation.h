#pragma once
// The data information of the data sets (DataInfoFile.h: the description, the
// information file and its marks) with what opens a data set to read it: in the server
// modes the description is read from the catalogue, the database and the server's
// attachment list on every read.
//
// TDataInfomation also decides whether the logged-on operator may use a data set
// (IsUseData). It opens data sets through the data module (TDataInfoServices).

#include "datastore/DataInfoFile.h"
#include "datastore/DataInfoServices.h"

#include <QString>

struct TSharedOutcome;

class TDataInfomation : public TDataInfoFile {
public:
    /// Works on the data module's connections in the settings' connection mode (of the
    /// time of construction) until another is set.
    explicit TDataInfomation(TDataInfoServices &dm);

    /// Reads the description from the open company database, or from folder's, opened
    /// for it without the usage mark, when none is open. 1 on success, 0 when none is
    /// open and folder is empty. Throws DbFailure when the database cannot be opened
    /// ("TDM.fnAccDatConnected", closed again) or read ("TDataInfomation.GetDataInfoRec").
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
    /// Server modes: true when the catalogue row of folder carries a lock (the lock
    /// column of the data selection); rec, when given, receives status 3 and the locking
    /// operator. False in LOCAL mode, where a lock is the status of the information file.
    bool IsLockedInCatalogue(const QString &folder, TDataInfomationRec *rec = nullptr);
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
    /// and update lock into the company database of folder. Throws DbFailure when the
    /// data set cannot be opened or written.
    void UpdateDataInfomation(const QString &host, const QString &folder, const TDataInfomationRec &rec);
    /// True when the logged-on operator may use the data set in folder: always when its
    /// database does not exist or the operator may use every data set; otherwise when
    /// the operator is permitted on the data set and holds a right on each of its
    /// branches (TSitenList). A refusal is shown as a warning; a data set that cannot
    /// be opened or asked throws DbFailure.
    bool IsUseData(const QString &folder);
    /// listName cut to maxBytes CP932 bytes without splitting a double-byte character,
    /// then stripped of leading and trailing half- and full-width blanks. Throws
    /// std::runtime_error for a character CP932 cannot hold.
    static QString CutListName(const QString &listName, int maxBytes = 40);

private:
    bool dataFileExists(const QString &folder);
    void readServerDescription(const QString &host, const QString &folder, TDataInfomationRec &rec);
    bool readLock(const QString &host, const QString &folder, TDataInfomationRec &rec);
    int readDescription(TDataInfomationRec &rec, const QString &context);

    TDataInfoServices &m_dm;
};
