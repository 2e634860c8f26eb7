#pragma once
// The catalogue rows in memory (Part 5.2): TDataListRec is one row of DATALIST,
// DATALIST_EX, CHILD_DATALIST or the shared-folder mirror tables; TDataSentakuRec is a
// row with its distributed child rows.
//
// Folders are native paths: a "\" stored by another program reads as "/". Period dates
// are QDate; a null date is the catalogue's zero date (1899/12/30).

#include <QDate>
#include <QList>
#include <QString>

/// Combined-data kinds (GASSAN).
enum GassanKind : int {
    GassanNormal = 0,
    GassanCombined = 1,
    GassanCombinedBranches = 2,
    GassanChild = 10,
};

/// List names that mark an empty slot besides the empty text.
inline const QString kEmptySlotName = QStringLiteral("空き領域");
inline const QString kNewSlotName = QStringLiteral("新しい領域");

/// One catalogue row.
struct TDataListRec {
    int Rec = 0;           ///< REC: slot number
    int RowNo = 0;         ///< ROWNO: child number, 0 for a parent row
    int GroupId = 0;       ///< GROUPID
    QString DataCode;      ///< DATACODE
    QString EntText;       ///< ENTTEXT: list name
    QString Shougou;       ///< SHOUGOU: company name
    int Nendo = 0;         ///< NENDO: fiscal term (1 when cleared)
    QString KikanText;     ///< period text "start ～ end"
    QDate Kishu;           ///< KISHU: period start (null: zero date)
    QDate Kimatu;          ///< KIMATU: period end (null: zero date)
    int NetDrive = 0;      ///< NETDRIVE: 1 = the data set lives on the shared side
    QString PasName;       ///< PASNAME: data folder (for a shared row the shared folder)
    QString LocalPath;     ///< local folder (computed; the working folder of a shared row)
    int DataType = 0;      ///< DATATYPE
    int CodeType = 0;      ///< CODETYPE
    int DataLock = 0;      ///< DATALOCK: login number of the locking operator
    int KyoyuLock = 0;     ///< KYOYULOCK: 1 = the shared data set is fetched here
    int Tantou = 0;        ///< TANTOU: person in charge
    int VerMajor = 0;      ///< VER_MAJOR
    int VerMinor1 = 0;     ///< VER_MINOR1
    int VerMinor2 = 0;     ///< VER_MINOR2
    QString VerText;       ///< VER_TEXT
    int UpdateLock = 0;    ///< UPDATE_LOCK: 1 = updating is forbidden
    int Gassan = 0;        ///< GASSAN: GassanKind
    QString DispName;      ///< display name (children: "01 " … before the list name)
    int DataStatus = 0;    ///< DATA_STATUS: 1 = broken mark
    QString Yobi1, Yobi2, Yobi3;
    int WorkValue = 0;
    QString WorkText;

    /// A child row of a combined data set (any combined kind other than 0, 1, 2).
    bool isChild() const { return Gassan != GassanNormal && Gassan != GassanCombined && Gassan != GassanCombinedBranches; }
    /// A combined parent (kinds 1 and 2).
    bool isCombinedParent() const { return Gassan == GassanCombined || Gassan == GassanCombinedBranches; }
};

using TDataListArray = QList<TDataListRec>;

/// One catalogue row with its child rows (the child count is Children.size()).
struct TDataSentakuRec {
    TDataListRec Data;
    TDataListArray Children;
};

using TDataSentakuRecArray = QList<TDataSentakuRec>;
