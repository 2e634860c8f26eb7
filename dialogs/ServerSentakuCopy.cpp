// The shared data selection's copy and deletion of shared data sets.

#include "dialogs/ServerSentakuCopy.h"
#include "datastore/DbErrorText.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/FolderFiles.h"
#include "dialogs/ConsentBox.h"
#include "dialogs/DataMatchCheck.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/TextWidth.h"
#include "steps/DataSetChoice.h"

#include <QDir>
#include <QFileInfo>

namespace {

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

// A file operation that failed is told as an error box with its text.
bool done(platform::DesktopServices &desktop, const FolderFilesResult &result)
{
    // A failure without text stays silent here but still returns false, so callers can chain on
    // the result.
    if (!result.ok && !result.text.isEmpty())
        desktop.showMessage(MessageKind::Error, result.text);
    return result.ok;
}


} // namespace

TSharedDataCopy::TSharedDataCopy(AppContext &ctx, TDataSentakuListCtl &list, TDataInfomation &info,
                                 steps::DataSetChoice &choice)
    : m_ctx(ctx)
    , m_list(list)
    , m_info(info)
    , m_choice(choice)
{
}

// Returns the state itself rather than yes or no, so each caller decides: Begin accepts only
// DataStatusFree, while PasteOnto and Delete also accept DataStatusBroken.
int TSharedDataCopy::stateCheck(const QString &folder, bool withMessages)
{
    // A state that refuses the work is always said; the data file is looked for in the
    // shared folder itself.
    return m_choice.StateCheck(folder, {{DataStatusFree}, withMessages, true, true});
}

// Marks the source by setting its folder to DataStatusCopying, which stays until Abandon or
// PasteOnto sets it free again. On refusal nothing is stored and an earlier mark is kept.
bool TSharedDataCopy::Begin(const TDataSentakuRec &entry)
{
    const QString folder = entry.Data.PasName;
    if (stateCheck(folder, true) != DataStatusFree)
        return false;
    m_source = folder;
    // The paste works from this snapshot, children included, so it uses the row as it was when
    // marked.
    m_copyRow = entry;
    // The suffix is added before the cut to 40, so a long name loses part of it: 38 characters
    // plus 4 make 42, and only "～コ" of the suffix remains.
    const QString name = platform::stripBlanks((entry.Data.EntText + QStringLiteral("～コピー")).left(40));
    m_copyRow.Data.EntText = name;
    m_copyRow.Data.DispName = name;
    m_info.SetStatus(folder, DataStatusCopying);
    m_pending = true;
    return true;
}

bool TSharedDataCopy::Abandon()
{
    // Without a marked source no folder status is touched, so calling this twice does no harm.
    if (!m_pending)
        return false;
    m_pending = false;
    m_info.SetStatus(m_source, DataStatusFree);
    return true;
}

// Relies on a successful Begin for m_source and m_copyRow. Refused means the destination's state
// ruled it out; NotPasted means the operator declined, the paths overlapped or a file copy failed.
// The mark is released in each case, so another paste needs a new Begin.
TSharedDataCopy::Paste TSharedDataCopy::PasteOnto(const TDataSentakuRec &destination)
{
    platform::DesktopServices &desktop = m_ctx.desktop();
    const QString target = destination.Data.PasName;
    const QString source = m_source;
    const int state = stateCheck(target, false);
    // A broken destination is acceptable because its contents are about to be replaced.
    if (state != DataStatusFree && state != DataStatusBroken) {
        Abandon();
        return Paste::Refused;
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
            go = CheckDataMatch(m_ctx, m_info, QStringLiteral("貼り付け"), source, target);
        }
        // The added slash limits the match to real sub-folders: for source "/s/sv0001",
        // "/s/sv0001/a" is refused but "/s/sv00010" is not.
        if (go && target.startsWith(source + u'/')) {
            desktop.showMessage(MessageKind::Error, QStringLiteral("貼付先にコピー元のパスが含まれています。処理を中断します。"));
            go = false;
        }
        if (go) {
            m_info.SetStatus(target, DataStatusPasting);
            // A combined destination loses its distributed data sets first.
            if (destination.Data.isCombinedParent()) {
                m_ctx.dbErrors().attempt([&] { m_list.DeleteServerDataListChildRecord(destination.Data); });
                for (const TDataListRec &child : destination.Children)
                    done(desktop, DeleteFolderTree(child.PasName, FolderFileDelete, false));
            }
            // Swaps the source prefix for the target, so child folders must lie below the source:
            // with source "/s/sv0001" and target "/s/sv0002", "/s/sv0001/a" becomes "/s/sv0002/a".
            const auto rebased = [&](const QString &folder) { return target + folder.mid(source.size()); };
            bool copied = done(desktop, CopyFolderFiles(source + QStringLiteral("/*"), target, FolderFileCopy));
            for (const TDataListRec &child : std::as_const(m_copyRow.Children)) {
                // After the first failure the remaining children are skipped, and the information
                // file and catalogue are not updated.
                if (copied)
                    copied = done(desktop, CopyFolderFiles(child.PasName + QStringLiteral("/*"), rebased(child.PasName), FolderFileCopy));
            }
            // Released whether or not the copy succeeded, otherwise the destination would stay
            // marked as pasting.
            m_info.SetStatus(target, DataStatusFree);
            if (copied) {
                // The copy keeps the source's names under the destination's folder.
                TDataInfomationRec info;
                m_info.ReadDataInfo(target, info);
                info.Shougou = m_copyRow.Data.Shougou;
                info.DataCode = m_copyRow.Data.DataCode;
                // This is the name built in Begin, suffix included.
                info.DataListName = m_copyRow.Data.EntText;
                info.UpdateLock = m_copyRow.Data.UpdateLock;
                info.Gassan = m_copyRow.Data.Gassan;
                try {
                    m_info.WriteIniFile(target, QStringLiteral("DATAINFO"), info);
                    m_info.SetShareStatus(target, ShareStatusShared);
                } catch (const std::exception &e) {
                    desktop.showMessage(MessageKind::Error, DbErrorUserText(e));
                }
                TDataListRec row = destination.Data;
                // Read again so that the catalogue row follows what the information file now
                // holds, even if writing it failed.
                m_info.ReadDataInfo(target, info);
                m_list.InfoToRecord(info, row);
                row.Gassan = m_copyRow.Data.Gassan;
                row.DataStatus = 0;
                m_ctx.dbErrors().attempt([&] { m_list.UpdateServerDataListRecord(row, true); });
                for (const TDataListRec &child : std::as_const(m_copyRow.Children)) {
                    TDataListRec copy = child;
                    copy.PasName = rebased(child.PasName);
                    // Ties the child row to the destination's catalogue row instead of the
                    // source's.
                    copy.Rec = row.Rec;
                    copy.DataStatus = 0;
                    m_ctx.dbErrors().attempt([&] { m_list.UpdateServerDataListChildRecord(copy, true); });
                }
                pasted = true;
            }
        }
    }
    m_pending = false;
    m_info.SetStatus(source, DataStatusFree);
    return pasted ? Paste::Pasted : Paste::NotPasted;
}

// False means the state refused or the operator did not consent, with nothing deleted. True means
// deletion was attempted, even if it failed with a message.
bool TSharedDataCopy::Delete(const TDataListRec &victim)
{
    const int state = stateCheck(victim.PasName, true);
    if (state != DataStatusFree && state != DataStatusBroken)
        return false;
    platform::DesktopServices &desktop = m_ctx.desktop();
    const QStringList lines = {QStringLiteral("【データ名】"),     QStringLiteral("　") + victim.EntText,
                               QStringLiteral("【会計期間】"),     QStringLiteral("　") + victim.KikanText,
                               QStringLiteral("【データフォルダ】"), QStringLiteral("　") + victim.PasName};
    if (!TConsentBox::Ask(desktop, QStringLiteral("データの削除"), QStringLiteral("選択中のデータを削除します。"), lines,
                          QStringLiteral("データの削除に同意します")))
        return false;
    // The area stays: its folder is emptied, not removed.
    const bool deleted = done(desktop, DeleteFolderTree(victim.PasName, FolderFileDelete, false))
        && platform::forceDirectories(victim.PasName);
    if (!deleted)
        desktop.showMessage(MessageKind::Error, QStringLiteral("データの削除に失敗しました。\r削除処理を中止しました。"));
    return true;
}
