// TServerSentakuBox: copying one shared data set over another (F2) and deleting one
// (F5). Every step marks the data folders it works on with their data status, so that
// other computers see a copy ("コピー中") or a paste ("貼り付け中") in progress.

#include "dialogs/ServerSentakuBox.h"
#include "datastore/DbErrorText.h"

#include "config/SystemDef.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/FolderFiles.h"
#include "dialogs/ConsentBox.h"
#include "dialogs/DataListGrid.h"
#include "dialogs/DataMatchCheck.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/TextWidth.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>

namespace {

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;


} // namespace

int TServerSentakuBox::stateCheck(const QString &folder, bool withMessages)
{
    platform::DesktopServices &desktop = m_dm.errors().desktop();
    if (!dataFileExists(folder)) {
        if (!withMessages)
            return DataStatusFree;
        desktop.showMessage(MessageKind::Warning, QStringLiteral("このフォルダには財務データがありません。\r"), MessageButtons::Yes,
                            MessageResult::Yes);
        return DataStatusUnknown;
    }
    TDataInfomationRec info;
    m_info->ReadDataInfo(folder, info);
    const int state = info.Status;
    if (state == DataStatusUnknown || state == DataStatusFree || state == DataStatusBroken)
        return state;
    QString text = QStringLiteral("このデータは%1のため処理が行えません。").arg(TDataSentakuListCtl::StatusName(state));
    if (state == DataStatusInUse)
        text += QStringLiteral("\r前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。");
    stateBox(folder, info.StatusOpCode, info.StatusOpName, text);
    return state;
}

void TServerSentakuBox::stateBox(const QString &folder, int opCode, const QString &opName, const QString &text)
{
    const int group = m_dm.settings().GroupId * 10000;
    platform::Message m;
    m.kind = MessageKind::Warning;
    m.caption = QStringLiteral("選択データの状態");
    m.titleWord = m.caption;
    m.lines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + folder, QString(),
               QStringLiteral("【オペレータ】"), QStringLiteral("　%1").arg(group > 0 ? opCode % group : opCode), QString(),
               QStringLiteral("【オペレータ名】"), QStringLiteral("　") + opName};
    m.text = text;
    m_dm.errors().desktop().show(m);
}

void TServerSentakuBox::CopyOrPaste()
{
    if (FunctionKeys[F2]->text() == QStringLiteral("F2:"))
        return;
    const int row = PerfectGrid1->currentRow();
    TDataSentakuRec *entry = entryOfRow(row);
    const TDataListRec *rec = recOfRow(row);
    if (!entry || !rec || rec->isChild())
        return;
    if (!m_copyPending) {
        const QString folder = entry->Data.PasName;
        if (stateCheck(folder, true) != DataStatusFree)
            return;
        m_copySource = folder;
        m_copyRow = *entry;
        const QString name = platform::stripBlanks((entry->Data.EntText + QStringLiteral("～コピー")).left(40));
        m_copyRow.Data.EntText = name;
        m_copyRow.Data.DispName = name;
        m_info->SetStatus(folder, DataStatusCopying);
        m_copyPending = true;
        applyKeys();
        applyGridHint();
        return;
    }
    if (entry->Data.PasName == m_copySource) {
        abandonCopy();
        return;
    }
    paste(row);
}

void TServerSentakuBox::abandonCopy()
{
    if (!m_copyPending)
        return;
    m_copyPending = false;
    m_info->SetStatus(m_copySource, DataStatusFree);
    applyKeys();
    applyGridHint();
}

void TServerSentakuBox::paste(int gridRow)
{
    platform::DesktopServices &desktop = m_dm.errors().desktop();
    const TDataSentakuRec destination = *entryOfRow(gridRow);
    const QString target = destination.Data.PasName;
    const QString source = m_copySource;
    const int state = stateCheck(target, false);
    if (state != DataStatusFree && state != DataStatusBroken) {
        abandonCopy();
        return;
    }
    bool pasted = false;
    {
        const auto progress = desktop.beginProgress(QStringLiteral("コピー中"), QStringLiteral("データのコピー中…"));
        bool go = false;
        if (state == DataStatusBroken) {
            go = desktop.showLines(MessageKind::Confirmation,
                                   {QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずにコピーを行います。"),
                                    QStringLiteral("よろしいですか？")},
                                   MessageButtons::YesNo, MessageResult::No)
                == MessageResult::Yes;
        } else {
            go = CheckDataMatch(m_dm, *m_info, QStringLiteral("貼り付け"), source, target);
        }
        if (go && target.startsWith(source + u'/')) {
            desktop.showMessage(MessageKind::Error, QStringLiteral("貼付先にコピー元のパスが含まれています。処理を中断します。"));
            go = false;
        }
        if (go) {
            m_info->SetStatus(target, DataStatusPasting);
            // A combined destination loses its distributed data sets first.
            if (destination.Data.isCombinedParent()) {
                m_dm.errors().attempt([&] { m_list->DeleteServerDataListChildRecord(destination.Data); });
                for (const TDataListRec &child : destination.Children)
                    DeleteFolderTree(desktop, child.PasName, FolderFileDelete, false, true);
            }
            const auto rebased = [&](const QString &folder) { return target + folder.mid(source.size()); };
            bool copied = CopyFolderFiles(desktop, source + QStringLiteral("/*"), target, FolderFileCopy);
            for (const TDataListRec &child : std::as_const(m_copyRow.Children)) {
                if (copied)
                    copied = CopyFolderFiles(desktop, child.PasName + QStringLiteral("/*"), rebased(child.PasName), FolderFileCopy);
            }
            m_info->SetStatus(target, DataStatusFree);
            if (copied) {
                // The copy keeps the source's names under the destination's folder.
                TDataInfomationRec info;
                m_info->ReadDataInfo(target, info);
                info.Shougou = m_copyRow.Data.Shougou;
                info.DataCode = m_copyRow.Data.DataCode;
                info.DataListName = m_copyRow.Data.EntText;
                info.UpdateLock = m_copyRow.Data.UpdateLock;
                info.Gassan = m_copyRow.Data.Gassan;
                try {
                    m_info->WriteIniFile(target, QStringLiteral("DATAINFO"), info);
                    m_info->SetShareStatus(target, ShareStatusShared);
                } catch (const std::exception &e) {
                    desktop.showMessage(MessageKind::Error, DbErrorUserText(e));
                }
                TDataListRec row = destination.Data;
                m_info->ReadDataInfo(target, info);
                m_list->InfoToRecord(info, row);
                row.Gassan = m_copyRow.Data.Gassan;
                row.DataStatus = 0;
                m_dm.errors().attempt([&] { m_list->UpdateServerDataListRecord(row, true); });
                for (const TDataListRec &child : std::as_const(m_copyRow.Children)) {
                    TDataListRec copy = child;
                    copy.PasName = rebased(child.PasName);
                    copy.Rec = row.Rec;
                    copy.DataStatus = 0;
                    m_dm.errors().attempt([&] { m_list->UpdateServerDataListChildRecord(copy, true); });
                }
                pasted = true;
            }
        }
    }
    m_copyPending = false;
    m_info->SetStatus(source, DataStatusFree);
    if (pasted) {
        ListLoad();
        selectRowOfFolder(target);
    } else {
        applyKeys();
        applyGridHint();
    }
    raise();
    activateWindow();
}

void TServerSentakuBox::DeleteData()
{
    if (FunctionKeys[F5]->text() == QStringLiteral("F5:"))
        return;
    const int row = PerfectGrid1->currentRow();
    const TDataListRec *rec = recOfRow(row);
    if (!rec || rec->isChild())
        return;
    const TDataListRec victim = *rec;
    const int state = stateCheck(victim.PasName, true);
    if (state != DataStatusFree && state != DataStatusBroken)
        return;
    platform::DesktopServices &desktop = m_dm.errors().desktop();
    const QStringList lines = {QStringLiteral("【データ名】"),     QStringLiteral("　") + victim.EntText,
                               QStringLiteral("【会計期間】"),     QStringLiteral("　") + victim.KikanText,
                               QStringLiteral("【データフォルダ】"), QStringLiteral("　") + victim.PasName};
    if (!TConsentBox::Ask(desktop, QStringLiteral("データの削除"), QStringLiteral("選択中のデータを削除します。"), lines,
                          QStringLiteral("データの削除に同意します")))
        return;
    // The area stays: its folder is emptied, not removed.
    const bool deleted = DeleteFolderTree(desktop, victim.PasName, FolderFileDelete, false, true)
        && platform::forceDirectories(victim.PasName);
    if (!deleted)
        desktop.showMessage(MessageKind::Error, QStringLiteral("データの削除に失敗しました。\r削除処理を中止しました。"));
    ListRebuild(false);
}
