#pragma once
// The search conditions of the data selection list: the operator's saved conditions
// (KENSAKUJYOKEN, one row per operator and list kind), the conditions a caller hands
// the data selection module as parameter lines, and the filter rules that decide which
// catalogue rows the list shows.

#include "datastore/DataListRec.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

class TSystemDatabase;

/// How a version condition compares.
enum TVersionCompare : int {
    VersionEqual = 0,      ///< "%d.%d" of the row equals the condition
    VersionMajorEqual = 1, ///< the row's major version printed as "%d" equals the condition
    VersionAtLeast = 2,    ///< "%d.%d" of the row is not smaller as characters
};

/// Stored sort column codes (SORTCOL).
enum TDataListSortColumn : int {
    SortColNo = 0,
    SortColName = 1,
    SortColTerm = 2,
    SortColPeriod = 3,
    SortColFolder = 4,
    SortColVersion = 5,
    SortColCode = 6,
};

/// One operator's search conditions for one list kind.
struct TDataKensakuRec {
    int OpCode = 0;
    int ListType = 0;
    int JyokenUse = 0;  ///< "この検索条件を毎回有効にする"
    int DataType = 0;   ///< 0 any; 1, 2, 3; -13 corporation or medical corporation
    int CodeType = 0;   ///< 0 any
    QString DataCode;   ///< prefix of the data code
    QString DataName;   ///< part of the list name
    int Tanto = 0;      ///< person in charge, 0 any
    QString DataVer;    ///< version condition, empty: any
    int VerCompare = VersionEqual; ///< not stored
    QString SeihinName; ///< product name of the version choice
    int SortCol = SortColNo;
    int SortType = 0;   ///< 1 descending

    /// Clears the filter fields; the operator, list kind and sort stay.
    void clearFilter();
};

/// The catalogue of the data module's sort kinds for a sort column (No 1, code 7,
/// name 2, term 3, period 4, folder 5, version 6).
int SortKindOfColumn(int sortCol);

/// What the filter reads of a catalogue row.
struct TDataListFilterRow {
    int DataType = 0;
    int CodeType = 0;
    QString EntText;
    int Tantou = 0;
    int VerMajor = 0;
    int VerMinor1 = 0;
    QString DataCode;
};

/// True when the row passes every rule of the conditions.
bool PassesFilter(const TDataListFilterRow &row, const TDataKensakuRec &conditions);
/// The same for a catalogue row.
bool PassesFilter(const TDataListRec &rec, const TDataKensakuRec &conditions);

/// A processing type above 5 in the parameters.
class EDataSentakuParams : public std::runtime_error {
public:
    EDataSentakuParams() : std::runtime_error("processing type out of range") {}
    static QString text() { return QStringLiteral("処理タイプに範囲外の値が設定されました。"); }
};

/// The parameter lines of the data selection module.
struct TDataSentakuParams {
    QStringList Lines;        ///< the lines as given
    int SyoriType = -1;       ///< -1: absent or not a number (the type stays as it was)
    int FormStyle = 0;
    bool JyokenSet = false;   ///< the conditions below replace the saved ones for this run
    TDataKensakuRec Conditions;
    bool ManualFree = false;
    bool BringBack = true;    ///< processing type 5: "OnlySA_Syori" other than "Restore"
    QString BackupPath;       ///< processing type 5: "OnlySA_BackupPath"

    /// Reads the keys of lines for the operator opCode. Throws EDataSentakuParams for a
    /// processing type above 5.
    static TDataSentakuParams parse(const QStringList &lines, int opCode);
};

/// KENSAKUJYOKEN through the system database. Failures are reported with the search
/// dialog's context names and messages.
class TDataListKensaku {
public:
    explicit TDataListKensaku(TSystemDatabase &def) : m_def(def) {}
    /// Reads the conditions of rec.OpCode and rec.ListType into rec; a missing row is
    /// inserted with the defaults. When the conditions are not in use the filter fields
    /// are cleared. On a failure rec holds the defaults.
    void SelectRecord(TDataKensakuRec &rec);
    /// Stores every stored field of rec.
    void UpdateRecord(const TDataKensakuRec &rec);
    /// Stores only the sort column and direction of rec.
    void UpdateRecordSortField(const TDataKensakuRec &rec);

private:
    TSystemDatabase &m_def;
};
