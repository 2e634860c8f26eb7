/*
 * Holds the rows of DATAPLACEMAN in memory between a Load and a Save. Load replaces the list, its
 * user edits the rows and sets their marks, and Save writes back what is marked. HoldsData asks
 * the catalogue and the server directly and does not look at the loaded rows. Each database
 * operation connects first, then works in one TransactionScope that is committed as the last step,
 * all inside failAs, which supplies the context and message of a failure.
 */
#include "datastore/DataPlaceList.h"

#include "config/SystemDef.h"
#include "datastore/DataInfomation.h"
#include "datastore/DbFailure.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/ServerFiles.h"
#include "datastore/SystemDatabase.h"
#include "firebird/Statement.h"
#include "platform/Cp932.h"

#include <QStringList>

using datastore::failAs;
using rdr::fb::ResultSet;
using rdr::fb::Statement;
using rdr::fb::TransactionScope;

namespace {

// The operation name is appended to this, and it is not always the method's name: Load reports as
// LoadDataPlace and HoldsData as DataExists.
const QString kContext = QStringLiteral("TDataPlaceBox.");
const QString kMsgLoad = QStringLiteral("データの場所の取得に失敗しました。");
const QString kMsgSave = QStringLiteral("データの場所の更新に失敗しました。");
const QString kMsgDataExists = QStringLiteral("データの場所のデータ確認に失敗しました。");

// The standard place's name holds the data root while NAME (VARCHAR(20) of Shift-JIS,
// 40 bytes) can keep it.
constexpr qsizetype kNameBytes = 40;

} // namespace

TDataPlaceList::TDataPlaceList(TDataInfoServices &dm)
    : m_dm(dm)
{
}

QString TDataPlaceList::StandardPlaceName(const QString &systemDataFolder)
{
    // The limit counts Shift-JIS bytes, not characters: a root of 21 double-byte characters is 42
    // bytes and gets the fixed name, while 40 ASCII characters still fit.
    if (cp932::byteLength(systemDataFolder) > kNameBytes)
        return QStringLiteral("標準の場所");
    return systemDataFolder;
}

QString TDataPlaceList::PlaceFolder(const QString &systemDataFolder, int rec)
{
    // Two digits is the minimum width, padded with zeros, and no separator is put in. Slot 0 would
    // give "00" here, so createRows uses the bare root for it instead.
    return systemDataFolder + QStringLiteral("%1").arg(rec, 2, 10, QChar(u'0'));
}

// The result is a position in the current rows, not a slot number: with slots 0, 7, 3 loaded in
// that order, place 3 is at 2. Loading again can change it.
int TDataPlaceList::IndexOfPlace(int rec) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].Rec == rec)
            return int(i);
    }
    return -1;
}

void TDataPlaceList::connectDef()
{
    // A false result becomes an exception so that the enclosing failAs ends the operation before a
    // transaction is started.
    if (!m_dm.systemDatabase().fnAccDefConnected())
        throw std::runtime_error("The system database is not connected.");
}

// Runs in the transaction its caller has opened and does not commit, so a failure part way leaves
// no half-filled table.
void TDataPlaceList::createRows()
{
    const QString root = m_dm.settings().SystemDataFolder;
    Statement insert(m_dm.systemDatabase().IBTransactionDEF,
                     QStringLiteral("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH) VALUES(:REC,:ORDERKBN,:NAME,:PATH)"));
    for (int rec = 0; rec < PlaceCount; ++rec) {
        // The display order starts at 1, so slot 0 gets 1 and slot 99 gets 100. Only slot 0
        // receives a name, which makes it the one place in use at first.
        insert.set(QStringLiteral("REC"), rec)
            .set(QStringLiteral("ORDERKBN"), rec + 1)
            .set(QStringLiteral("NAME"), rec == 0 ? StandardPlaceName(root) : QString())
            .set(QStringLiteral("PATH"), rec == 0 ? root : PlaceFolder(root, rec));
        insert.execute();
    }
}

void TDataPlaceList::Load(bool namedOnly)
{
    m_rows.clear();
    // Rows are gathered here and moved to the member only after the commit, so a failure half way
    // through the reading never shows as a partial list.
    std::vector<TDataPlaceRec> rows;
    failAs(kContext + QStringLiteral("LoadDataPlace"), kMsgLoad, [&] {
        connectDef();
        TransactionScope scope(m_dm.systemDatabase().IBTransactionDEF);
        Statement count(m_dm.systemDatabase().IBTransactionDEF, QStringLiteral("SELECT COUNT(*) AS CNT FROM DATAPLACEMAN"));
        const std::optional<rdr::fb::Row> counted = count.first();
        if (!counted || (*counted)[u"CNT"].toInt() == 0)
            createRows();
        // This reads within the same transaction as createRows, so freshly inserted rows are seen.
        // The name condition drops NULL names as well as empty ones, because a comparison with
        // NULL is not true in SQL.
        Statement select(m_dm.systemDatabase().IBTransactionDEF,
                         QStringLiteral("SELECT REC,ORDERKBN,NAME,PATH FROM DATAPLACEMAN")
                             + (namedOnly ? QStringLiteral(" WHERE NAME<>''") : QString())
                             + QStringLiteral(" ORDER BY ORDERKBN,REC"));
        ResultSet rs = select.open();
        while (rs.next()) {
            const rdr::fb::Row &row = rs.row();
            TDataPlaceRec rec;
            rec.Rec = row[u"REC"].toInt();
            rec.OrderKbn = row[u"ORDERKBN"].toInt();
            rec.Name = row[u"NAME"].toString();
            // The path is held in its native form. Save does not write it back to DATAPLACEMAN,
            // but passes it to the procedure that adds catalogue slots.
            rec.Path = TDataSentakuListCtl::NativeFolder(row[u"PATH"].toString());
            rows.push_back(rec);
        }
        rs.close();
        scope.commit();
    });
    m_rows = std::move(rows);
}

void TDataPlaceList::Save()
{
    const TSystemDef &sd = m_dm.settings();
    failAs(kContext + QStringLiteral("Save"), kMsgSave, [&] {
        connectDef();
        TransactionScope scope(m_dm.systemDatabase().IBTransactionDEF);
        rdr::fb::Transaction &tr = m_dm.systemDatabase().IBTransactionDEF;
        Statement update(tr, QStringLiteral("UPDATE DATAPLACEMAN SET ORDERKBN=:ORDERKBN,NAME=:NAME WHERE REC=:REC"));
        Statement addSlots(tr, QStringLiteral("SELECT REC FROM SP_DATALIST_INSERT(:REC,:PATH,:MAXCNT)"));
        Statement dropSlots(tr, QStringLiteral("DELETE FROM DATALIST_EX WHERE DATAPLACEREC=:REC"));
        for (const TDataPlaceRec &place : m_rows) {
            if (place.Mark == TDataPlaceRec::Unchanged)
                continue;
            // A deleted place is updated like the others and its row stays, so the table keeps its
            // slots. The name is stored as the row carries it; the mark alone does not empty it.
            update.set(QStringLiteral("ORDERKBN"), place.OrderKbn)
                .set(QStringLiteral("NAME"), place.Name)
                .set(QStringLiteral("REC"), place.Rec);
            update.execute();
            if (place.Mark == TDataPlaceRec::Named) {
                addSlots.set(QStringLiteral("REC"), place.Rec)
                    .set(QStringLiteral("PATH"), place.Path)
                    .set(QStringLiteral("MAXCNT"), sd.DataListCnt);
                ResultSet added = addSlots.open();
                // A selectable procedure in Firebird works as its rows are fetched, so the result
                // is read to the end although the values are not used.
                while (added.next()) {
                }
                added.close();
            } else if (place.Mark == TDataPlaceRec::Deleted) {
                // The catalogue rows go without a look at the folders on the server; HoldsData is
                // the separate question for that.
                dropSlots.set(QStringLiteral("REC"), place.Rec);
                dropSlots.execute();
            }
        }
        scope.commit();
    });
    // Reached only after the commit. Clearing the marks inside the loop would lose them if a later
    // row failed and the transaction was undone.
    for (TDataPlaceRec &place : m_rows)
        place.Mark = TDataPlaceRec::Unchanged;
}

bool TDataPlaceList::HoldsData(int rec)
{
    // The names are collected first so that the transaction is finished before the server is asked
    // about any folder.
    QStringList folders;
    failAs(kContext + QStringLiteral("DataExists"), kMsgDataExists, [&] {
        connectDef();
        TransactionScope scope(m_dm.systemDatabase().IBTransactionDEF);
        Statement select(m_dm.systemDatabase().IBTransactionDEF,
                         QStringLiteral("SELECT PASNAME FROM DATALIST_EX WHERE (DATAPLACEREC=:REC) ORDER BY REC"));
        select.set(QStringLiteral("REC"), rec);
        ResultSet rs = select.open();
        while (rs.next())
            folders << TDataSentakuListCtl::NativeFolder(rs.row()[u"PASNAME"].toString());
        rs.close();
        scope.commit();
    });
    // The server's file routines run in transactions of their own, after the read.
    for (const QString &folder : folders) {
        // Blank folder names are skipped without asking the server, and the first existing folder
        // ends the search. A place without catalogue rows gives false.
        if (!folder.trimmed().isEmpty() && m_dm.serverFiles().ModeDirectoryExists(folder))
            return true;
    }
    return false;
}
