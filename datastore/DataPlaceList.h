#pragma once
// TDataPlaceList: the data places of the data server (table DATAPLACEMAN of the system
// database), 100 numbered slots of which slot 0 is the standard place. A place with a
// name is in use; its data sets are catalogued in DATALIST_EX under its number, and its
// data-management folder on the server is the data root followed by the slot number as
// two digits (slot 7 of /srv/DATA is /srv/DATA07).
//
// The list reads the rows in display order (ORDERKBN, then REC), filling an empty table
// with the 100 rows first, and stores the rows that carry a change mark in one
// transaction, adding the catalogue slots of a newly named place and dropping those of
// a deleted one. It works through the data module's system database; failures are
// reported through the data module's DbErrorReporter with the context
// "TDataPlaceBox.<operation>" and leave the database as it was.

#include <QString>
#include <vector>

class TDataInfoServices;

/// One data place in memory.
struct TDataPlaceRec {
    /// Change marks: what Save does with the row.
    enum Mark : int { Unchanged = 0, Named = 1, Changed = 2, Deleted = 9 };

    int Rec = 0;      ///< REC: slot number 0 to 99; 0 is the standard place
    int Mark = Unchanged;
    int OrderKbn = 0; ///< ORDERKBN: display order, 1-based
    QString Path;     ///< PATH: data-management folder on the data server
    QString Name;     ///< NAME: empty = slot not in use
    QString Spare;    ///< free for the list's user
};

class TDataPlaceList {
public:
    /// Slots of the table.
    static constexpr int PlaceCount = 100;

    explicit TDataPlaceList(TDataInfoServices &dm);
    TDataPlaceList(const TDataPlaceList &) = delete;
    TDataPlaceList &operator=(const TDataPlaceList &) = delete;

    /// Reads the places (all, or only those with a name) ordered by ORDERKBN, then REC.
    /// An empty table is first filled with the 100 rows in one transaction. On a failure
    /// (a DbFailure) the list is empty.
    void Load(bool namedOnly);
    /// Stores every marked row in one transaction and clears the marks: the order and
    /// the name; a newly named place also gets its catalogue slots (DataListCnt of
    /// them), a deleted one loses its catalogue rows. On a failure nothing is stored and
    /// the marks are kept.
    void Save();
    /// True when one of the data folders catalogued for the place exists on the data
    /// server.
    bool HoldsData(int rec);

    std::vector<TDataPlaceRec> &rows() { return m_rows; }
    const std::vector<TDataPlaceRec> &rows() const { return m_rows; }
    /// Position of the place rec in the list; -1 when absent.
    int IndexOfPlace(int rec) const;

    /// Name of the standard place: the data root itself, or "標準の場所" when the root
    /// is longer than the name column holds (40 bytes of Shift-JIS).
    static QString StandardPlaceName(const QString &systemDataFolder);
    /// Data-management folder of slot rec: the root followed by "%.2d".
    static QString PlaceFolder(const QString &systemDataFolder, int rec);

private:
    void connectDef();
    void createRows();

    TDataInfoServices &m_dm;
    std::vector<TDataPlaceRec> m_rows;
};
