// Fetching a shared data set to this computer and storing it back (LOCAL mode).
//
// One computer holds a shared data set at a time: the claim in the shared folder
// (datastore/SharedClaim.h) is taken before a fetch and must be this computer's before a
// store. The information files (shared status 1 resting, 2 fetched by the operator named
// beside it; status 7 while a transfer writes) show the state to users and to the
// accounting product, which knows only them: a shared status 2 without a claim still
// means "in use".
//
// Every step is ordered so that a run killed anywhere leaves a state that says the truth
// and that the next run on this computer resumes or undoes:
// - fetch: claim (fetching) → the files copied whole and synced → the marks of both sides
//   → claim held → the catalogue's fetched flag (children first, the parent last). The
//   catalogue's flag is what says "the data set is here"; a claim of ours without it is a
//   fetch that did not finish and is done again.
// - store: claim (storing) → the files copied whole and synced (platform/FolderCopy.h;
//   the shared folder is never made anew, a share that went away fails the store) → the
//   claim checked again → the shared side marked resting → the catalogue's flag cleared
//   → the local marks → the claim removed last. Killed before the catalogue, the data set
//   is still fetched here and the next run stores it again; killed after it, the shared
//   side is complete and the next fetch takes our own claim back.

#include "config/SystemDef.h"
#include "datastore/DbErrorText.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/FolderFiles.h"
#include "datastore/SharedClaim.h"
#include "datastore/SharedOutcome.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <stdexcept>

using datastore::ClaimPhase;
using datastore::SharedClaim;
using datastore::SharedHolder;
using platform::MessageKind;

namespace {

const QString kStateCaption = QStringLiteral("選択データの状態");
const QString kBrokenText = QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                           "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString kGoneText = QStringLiteral("共有サーバーが起動していない、接続が切断されている \rまたは 共有サーバー上の"
                                         "データ領域が削除された可能性があります。\r処理を中止します。");
const QString kUnreachableText = QStringLiteral("共有サーバーが起動していない、接続が切断されている または 共有サーバー上の"
                                                "データ領域が削除された可能性があります。");
const QString kInUseText = QStringLiteral("共有データは現在使用されています。");

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool isEmptySlotName(const QString &name)
{
    return name == kEmptySlotName || name == kNewSlotName;
}

// Runs a catalogue write of a transfer: true when it was made. A failed write is kept in
// notices, to be told with the outcome, and does not end the transfer, which decides
// itself what the failure means for it (it goes on, or undoes what it did and says so),
// and a failure that left it would skip that.
template <class Write>
bool recorded(TJobNotices &notices, Write &&write)
{
    bool made = false;
    notices.ran([&] { made = write(); });
    return made;
}

// Runs a write whose failure the transfer goes on without.
template <class F>
bool tolerated(F &&write)
{
    try {
        write();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Runs a write whose failure stops the transfer: false with the reason.
template <class F>
bool written(QString &reason, F &&write)
{
    try {
        write();
        return true;
    } catch (const std::exception &e) {
        reason = DbErrorUserText(e);
        return false;
    }
}

// This computer's name as the claim says it (the settings' name, set at start-up).
QString thisComputer(const TSystemDef &sd)
{
    return sd.ComputerName.isEmpty() ? platform::computerName() : sd.ComputerName;
}

QString loginNumber(const TSystemDef &sd, int operatorCode)
{
    const qint64 groupBase = qint64(sd.GroupId) * 10000;
    return QString::number(groupBase > 0 ? operatorCode % groupBase : operatorCode);
}

// The state box of a shared data set: its folder, the operator (and, when the claim
// names it, the computer) that holds it and why the transfer stopped, in red.
platform::Message stateBox(const TSystemDef &sd, const QString &folder, int operatorCode, const QString &operatorName,
                           const QString &computer, const QString &text)
{
    platform::Message m;
    m.kind = MessageKind::Warning;
    m.caption = kStateCaption;
    m.titleWord = kStateCaption;
    m.lines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + folder, QString(), QStringLiteral("【オペレータ】")};
    if (operatorCode != 0)
        m.lines << QStringLiteral("　") + loginNumber(sd, operatorCode);
    m.lines << QString() << QStringLiteral("【オペレータ名】") << QStringLiteral("　") + operatorName;
    if (!computer.isEmpty())
        m.lines << QString() << QStringLiteral("【コンピュータ名】") << QStringLiteral("　") + computer;
    m.text = text;
    return m;
}

platform::Message stateBox(const TSystemDef &sd, const QString &folder, const TDataInfomationRec &info,
                           const QString &text)
{
    return stateBox(sd, folder, info.ShareOpCode, info.ShareOpName, QString(), text);
}

QString heldElsewhereText(const TSystemDef &sd, const SharedHolder &holder)
{
    return QStringLiteral("共有データは他のコンピュータ（%1）のオペレータ %2 %3 が取得しています。")
        .arg(holder.computer, loginNumber(sd, holder.operatorCode), holder.operatorName);
}

QString claimLostText(const QString &sharedFolder)
{
    if (!QFileInfo(sharedFolder).isDir())
        return QStringLiteral("共有フォルダ「%1」が見つかりません。\r共有サーバーが起動していない、接続が切断されている "
                              "または 共有フォルダが移動・削除された可能性があります。")
            .arg(sharedFolder);
    return QStringLiteral("共有フォルダに、このコンピュータが共有データを取得している記録がありません。\r"
                          "取得の記録が解除されたか、他のコンピュータが取得した可能性があります。");
}

const QString kBusyHereText = QStringLiteral("このコンピュータの別の処理が共有データを転送中です。");

// A file operation of the transfer whose failure is told as an error box.
bool shownIfFailed(TJobNotices &notices, const FolderFilesResult &result)
{
    if (!result.ok && !result.text.isEmpty())
        notices.say(MessageKind::Error, result.text);
    return result.ok;
}

// A file operation of the transfer whose failure the transfer says itself: reason gets
// its text; only a refusal (a drive root or the system folder) is told as a box as well.
bool transferred(TJobNotices &notices, QString &reason, const FolderFilesResult &result)
{
    if (result.refused)
        notices.say(MessageKind::Error, result.text);
    if (!result.ok)
        reason = result.text;
    return result.ok;
}

} // namespace

// ---------------------------------------------------------------------------------
// One folder's transfer

QString TDataInfomation::TransferPattern(const QString &folder) const
{
    const QString name = QFileInfo(datastore::DataFileName(m_dm.settings())).completeBaseName();
    return withoutTrailingSlash(folder) + u'/' + name + QStringLiteral(".*");
}

int TDataInfomation::FetchCopy(const QString &sharedFolder, const QString &localFolder, bool quiet, bool claimed,
                               TSharedOutcome &outcome)
{
    if (isBlank(sharedFolder) || isBlank(localFolder))
        return 0;
    if (!QDir().mkpath(localFolder)) {
        outcome.failure = QStringLiteral("\"%1\"の作成に失敗しました。").arg(localFolder);
        return 0;
    }
    TDataInfomationRec shared;
    ReadDataInfo(sharedFolder, shared);
    if (shared.Status == DataStatusBroken) {
        if (quiet)
            return -1;
        throw std::runtime_error(kBrokenText.toStdString());
    }
    const bool reachable = QFileInfo(sharedFolder).isDir();
    if (shared.ShareStatus == ShareStatusFetched && !claimed) {
        // Somebody holds it: the local copy is refreshed, not taken over.
        if (reachable)
            shownIfFailed(outcome.notices, CopyFolderFiles(TransferPattern(sharedFolder), localFolder, FolderFileCopy));
        else if (!quiet)
            throw std::runtime_error(kGoneText.toStdString());
        return -1;
    }
    if (!reachable) {
        if (!quiet)
            throw std::runtime_error(kGoneText.toStdString());
        return 0;
    }
    QString reason;
    bool copied = written(reason, [&] { SetStatus(sharedFolder, DataStatusPasting); })
               && transferred(outcome.notices, reason, CopyFolderFiles(TransferPattern(sharedFolder), localFolder, FolderFileCopy));
    // Lets the file system of the share settle before the marks are written.
    if (copied)
        QThread::msleep(300);
    copied = copied && written(reason, [&] {
        SetStatus(localFolder, DataStatusFree);
        SetStatus(sharedFolder, DataStatusFree);
        SetShareStatus(localFolder, ShareStatusFetched);
        SetShareStatusIfChanged(sharedFolder, ShareStatusFetched);
    });
    if (copied)
        return 1;
    tolerated([&] { SetStatus(sharedFolder, DataStatusFree); });
    outcome.failure = QStringLiteral("共有データをこのコンピュータへ取得できませんでした。\r") + reason;
    return 0;
}

int TDataInfomation::StoreCopy(const QString &sharedFolder, const QString &localFolder, bool createShared,
                               TSharedOutcome &outcome)
{
    if (isBlank(sharedFolder) || isBlank(localFolder))
        return 0;
    if (!createShared && !QFileInfo(sharedFolder).isDir()) {
        outcome.failure = claimLostText(sharedFolder);
        return 0;
    }
    // The shared side shows the transfer; a folder being made anew (a new child) has no
    // information file yet.
    if (QFileInfo(sharedFolder).isDir())
        tolerated([&] { SetStatus(sharedFolder, DataStatusPasting); });
    QString reason;
    if (transferred(outcome.notices, reason, CopyFolderFiles(TransferPattern(localFolder), sharedFolder, FolderFileCopy, createShared)))
        return 1;
    tolerated([&] { SetStatus(sharedFolder, DataStatusFree); });
    outcome.failure = QFileInfo(sharedFolder).isDir()
                          ? QStringLiteral("共有フォルダへ書き込めませんでした。\r") + reason
                          : claimLostText(sharedFolder);
    return 0;
}

// ---------------------------------------------------------------------------------
// A catalogue row's transfer, with its distributed children

namespace {

// The sub-folders of folder in name order, each with its 1-based position, that hold
// the company database.
QList<std::pair<int, QString>> dataSubFolders(const QString &folder, const QString &dataFile)
{
    QList<std::pair<int, QString>> found;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (int i = 0; i < names.size(); ++i) {
        const QString sub = dir.filePath(names[i]);
        if (QFileInfo::exists(sub + u'/' + dataFile))
            found.append({i + 1, sub});
    }
    return found;
}

} // namespace

int TDataSentakuListCtl::FetchSharedDataSet(TDataSentakuRec &rec, bool quiet, TSharedOutcome &outcome)
{
    TDataListRec &data = rec.Data;
    if (isBlank(data.PasName) || isBlank(data.LocalPath))
        return 0;
    const TSystemDef &sd = m_dm.settings();
    const QString computer = thisComputer(sd);
    const QString dataFile = datastore::DataFileName(sd);
    const QString shared = withoutTrailingSlash(data.PasName);
    const QString local = withoutTrailingSlash(data.LocalPath);
    TDataInfomation info(m_dm);
    info.setConnectionMode(m_connectionMode);

    // 2-3: the shared side must be readable (an empty slot counts as readable).
    TDataInfomationRec desc;
    const bool readable = info.ReadDataInfo(shared, desc) == 1 || isEmptySlotName(data.EntText);
    if (!readable) {
        platform::Message m;
        m.kind = MessageKind::Warning;
        m.caption = m.titleWord = kStateCaption;
        m.lines = {QStringLiteral("【共有データパス】"), shared};
        m.text = kUnreachableText;
        outcome.unreachableBox = m;
        return 0;
    }

    // The claim: this computer becomes the one holder, or the fetch is refused.
    const SharedClaim claim(shared, dataFile);
    SharedHolder me = SharedClaim::thisProcess(computer, local, sd.OperatorCode, sd.OperatorName,
                                               ClaimPhase::Fetching);
    bool newlyTaken = false;
    QString reason;
    for (int attempt = 0; attempt < 3 && !newlyTaken; ++attempt) {
        const SharedClaim::Take taken = claim.take(me, reason);
        if (taken == SharedClaim::Take::Taken) {
            newlyTaken = true;
            break;
        }
        if (taken == SharedClaim::Take::Failed) {
            outcome.failure = QStringLiteral("共有データを取得する記録を共有フォルダに作れませんでした。\r") + reason;
            return 0;
        }
        SharedHolder holder;
        const SharedClaim::State state = claim.read(holder, &reason);
        if (state == SharedClaim::State::None)
            continue; // let go of meanwhile: try again
        const bool own = state == SharedClaim::State::Held && datastore::isOwnClaim(holder, computer, local);
        const bool busy = own && holder.phase != ClaimPhase::Held && !datastore::isThisProcess(holder, computer)
                       && datastore::holderRuns(holder, computer);
        if (!own || busy) {
            // Held by another computer (or a run of this one that is at work on it). A data
            // set that is fetched here is never touched; otherwise the local copy is
            // refreshed, not taken over.
            if (!own && data.KyoyuLock == 0 && QFileInfo(shared).isDir())
                shownIfFailed(outcome.notices, CopyFolderFiles(info.TransferPattern(shared), local, FolderFileCopy));
            if (state == SharedClaim::State::Held)
                outcome.stateBox = stateBox(sd, shared, holder.operatorCode, holder.operatorName,
                                            own ? QString() : holder.computer, busy ? kBusyHereText : kInUseText);
            else
                outcome.stateBox = stateBox(sd, shared, desc, kInUseText);
            return -1;
        }
        // Our own claim, left by a run of this computer that ended before it finished.
        if (data.KyoyuLock == 1)
            return 1; // the data set is here already: a new copy would overwrite its work
        me.token = holder.token;
        if (!claim.rewrite(me, reason)) {
            outcome.failure = QStringLiteral("共有データを取得する記録を共有フォルダに書き込めませんでした。\r") + reason;
            return 0;
        }
        break;
    }
    if (newlyTaken && data.KyoyuLock == 1) {
        // Fetched here, yet nobody holds the claim (it was released): a new copy would
        // overwrite this computer's work, a store might overwrite another computer's.
        QString ignored;
        claim.remove(ignored);
        outcome.failure = QStringLiteral("このデータはこのコンピュータに取得されていますが、") + claimLostText(shared);
        return 0;
    }
    if (!newlyTaken && me.token.isEmpty()) {
        outcome.failure = QStringLiteral("共有データを取得する記録を共有フォルダに作れませんでした。\r") + reason;
        return 0;
    }
    // Undoes what this fetch did on the shared side; the claim goes last.
    const auto letGo = [&](const QStringList &markedFolders) {
        for (const QString &folder : markedFolders)
            tolerated([&] {
                info.SetStatus(folder, DataStatusFree);
                info.SetShareStatus(folder, ShareStatusShared);
            });
        QString ignored;
        claim.remove(ignored);
    };

    try {
        // 4: the row brought up to date from the shared side.
        if (desc.Shougou.isEmpty())
            desc.Shougou = data.EntText.isEmpty() ? kEmptySlotName : data.EntText;
        if (desc.DataListName.isEmpty())
            desc.DataListName = data.EntText.isEmpty() ? kEmptySlotName : data.EntText;
        data.EntText = desc.DataListName;
        data.DispName = desc.DataListName;
        data.UpdateLock = desc.UpdateLock;
        data.Gassan = desc.Gassan;
        InfoToRecord(desc, data);
        data.KyoyuLock = 0;
        recorded(outcome.notices, [&] { return UpdateDataListRecord(data, false); });
        recorded(outcome.notices, [&] { return DeleteDataListChildRecord(data); });

        // 5: broken on the shared side, the parent or any distributed child.
        bool broken = desc.Status == DataStatusBroken;
        if (!broken && data.isCombinedParent()) {
            rec.Children.clear();
            for (const auto &[position, sub] : dataSubFolders(shared, dataFile)) {
                TDataInfomationRec childDesc;
                info.ReadDataInfo(sub, childDesc);
                TDataListRec child;
                ClearRecord(child, sub);
                child.Rec = data.Rec;
                child.RowNo = position;
                child.NetDrive = data.NetDrive;
                child.UpdateLock = data.UpdateLock;
                child.Gassan = GassanChild;
                child.PasName = sub;
                InfoToRecord(childDesc, child);
                child.KyoyuLock = 0;
                recorded(outcome.notices, [&] { return UpdateDataListRecord(child, false); });
                rec.Children.append(child);
                if (childDesc.Status == DataStatusBroken)
                    broken = true;
            }
        }
        if (broken) {
            letGo(newlyTaken ? QStringList() : QStringList{shared});
            outcome.stateBox = stateBox(sd, shared, desc, kBrokenText);
            return -1;
        }

        // 7: the copy. A claim taken over is ours, so is a shared status 2 it left.
        TSharedOutcome copy;
        const int result = info.FetchCopy(shared, local, quiet, !newlyTaken, copy);
        outcome.notices.append(copy.notices);
        if (result == -1) {
            letGo({});
            TDataInfomationRec now;
            info.ReadDataInfo(shared, now);
            outcome.stateBox = stateBox(sd, shared, now, now.Status == DataStatusBroken ? kBrokenText : kInUseText);
            return -1;
        }
        QStringList marked{shared};
        bool complete = result == 1;
        QString why = copy.failure;
        if (complete && data.isCombinedParent()) {
            // Child folders left from an earlier fetch go before the children come anew. A
            // child that cannot be fetched fails the whole fetch: a data set fetched without
            // one of its children would lose that child at the next store.
            for (const auto &[position, sub] : dataSubFolders(local, dataFile))
                shownIfFailed(outcome.notices, DeleteFolderTree(sub, FolderFileDelete, false));
            for (TDataListRec &child : rec.Children) {
                const QString childShared = withoutTrailingSlash(child.PasName);
                if (!QFileInfo::exists(childShared + u'/' + dataFile))
                    continue;
                const QString childLocal = local + childShared.mid(shared.size());
                marked << childShared;
                TSharedOutcome childCopy;
                const int childResult = info.FetchCopy(childShared, childLocal, true, true, childCopy);
                outcome.notices.append(childCopy.notices);
                why = childCopy.failure;
                if (childResult != 1) {
                    if (why.isEmpty())
                        why = QStringLiteral("分散データ「%1」を取得できませんでした。").arg(childShared);
                    complete = false;
                    break;
                }
            }
        }
        if (complete) {
            me.phase = ClaimPhase::Held;
            complete = claim.rewrite(me, why);
        }
        if (complete) {
            // The parent's flag last: it is the one that says the data set is here.
            for (TDataListRec &child : rec.Children) {
                child.KyoyuLock = 1;
                recorded(outcome.notices, [&] { return UpdateDataListRecord(child, false); });
            }
            data.KyoyuLock = 1;
            complete = recorded(outcome.notices, [&] { return UpdateDataListRecord(data, false); });
            if (!complete) {
                data.KyoyuLock = 0;
                why = QStringLiteral("データリストに取得の記録を書き込めませんでした。");
            }
        }
        if (!complete) {
            letGo(marked);
            for (TDataListRec &child : rec.Children)
                child.KyoyuLock = 0;
            if (!why.isEmpty())
                outcome.failure = why;
            return 0;
        }
        return 1;
    } catch (...) {
        // Whatever stops the fetch here lets go of what it did on the shared side; the
        // edge that started it says why (after the notices kept so far).
        letGo(newlyTaken ? QStringList() : QStringList{shared});
        throw;
    }
}

int TDataSentakuListCtl::StoreSharedDataSet(TDataSentakuRec &rec, TSharedOutcome &outcome)
{
    TDataListRec &data = rec.Data;
    if (isBlank(data.PasName) || isBlank(data.LocalPath))
        return 0;
    const TSystemDef &sd = m_dm.settings();
    const QString computer = thisComputer(sd);
    const QString dataFile = datastore::DataFileName(sd);
    const QString shared = withoutTrailingSlash(data.PasName);
    const QString local = withoutTrailingSlash(data.LocalPath);
    TDataInfomation info(m_dm);
    info.setConnectionMode(m_connectionMode);

    // Only the holder stores: the claim must be this computer's.
    const SharedClaim claim(shared, dataFile);
    SharedHolder holder;
    QString reason;
    switch (claim.read(holder, &reason)) {
    case SharedClaim::State::None:
        outcome.failure = claimLostText(shared);
        return 0;
    case SharedClaim::State::Unreadable:
        outcome.failure = reason;
        return 0;
    case SharedClaim::State::Held:
        break;
    }
    if (!datastore::isOwnClaim(holder, computer, local)) {
        outcome.failure = heldElsewhereText(sd, holder);
        return 0;
    }
    if (holder.phase != ClaimPhase::Held && !datastore::isThisProcess(holder, computer)
        && datastore::holderRuns(holder, computer)) {
        outcome.failure = kBusyHereText;
        return 0;
    }
    SharedHolder me = SharedClaim::thisProcess(computer, local, sd.OperatorCode, sd.OperatorName,
                                               ClaimPhase::Storing);
    me.token = holder.token;
    if (!claim.rewrite(me, reason)) {
        outcome.failure = claimLostText(shared);
        return 0;
    }
    // A store that stops keeps the data set fetched here: the claim says held again.
    const auto keepFetched = [&](const QString &why) {
        me.phase = ClaimPhase::Held;
        QString ignored;
        claim.rewrite(me, ignored);
        outcome.failure = why;
        return 0;
    };

    // The files: the parent's, then the children's that this computer has; the shared
    // sub-folders of children this computer no longer has go once all are in.
    QString why;
    if (info.StoreCopy(shared, local, false, outcome) != 1)
        return keepFetched(outcome.failure);
    QStringList stored;
    QList<std::pair<QString, QString>> childFolders; // shared, local
    if (data.isCombinedParent())
        for (const TDataListRec &child : rec.Children)
            if (QFileInfo::exists(withoutTrailingSlash(child.LocalPath) + u'/' + dataFile))
                childFolders.append({withoutTrailingSlash(child.PasName), withoutTrailingSlash(child.LocalPath)});
    for (const auto &[childShared, childLocal] : childFolders) {
        if (info.StoreCopy(childShared, childLocal, true, outcome) != 1)
            return keepFetched(outcome.failure);
        stored << QDir::cleanPath(childShared);
    }
    for (const auto &[position, sub] : dataSubFolders(shared, dataFile)) {
        if (stored.contains(QDir::cleanPath(sub)))
            continue;
        if (const FolderFilesResult gone = DeleteFolderTree(sub, FolderFileDelete, false); gone.refused)
            shownIfFailed(outcome.notices, gone);
        QThread::msleep(500);
    }

    // Still ours? A share that went away, or a claim released meanwhile, fails the store.
    SharedHolder now;
    if (claim.read(now) != SharedClaim::State::Held || now.token != me.token) {
        outcome.failure = claimLostText(shared);
        return 0;
    }
    // The shared side is complete: it says so, then this computer lets go.
    QStringList sharedSide{shared};
    for (const auto &[childShared, childLocal] : childFolders)
        sharedSide << childShared;
    for (const QString &folder : sharedSide) {
        if (!written(why, [&] {
                info.SetStatus(folder, DataStatusFree);
                info.SetShareStatus(folder, ShareStatusShared);
            })) {
            for (const QString &back : sharedSide)
                tolerated([&] { info.SetShareStatus(back, ShareStatusFetched); });
            return keepFetched(QStringLiteral("共有フォルダへ書き込めませんでした。\r") + why);
        }
    }
    if (data.isCombinedParent()) {
        for (TDataListRec &child : rec.Children) {
            child.KyoyuLock = 0;
            recorded(outcome.notices, [&] { return UpdateDataListRecord(child, false); });
        }
    }
    data.KyoyuLock = 0;
    if (!recorded(outcome.notices, [&] { return UpdateDataListRecord(data, false); })) {
        data.KyoyuLock = 1;
        for (const QString &back : sharedSide)
            tolerated([&] { info.SetShareStatus(back, ShareStatusFetched); });
        return keepFetched(QStringLiteral("データリストに保管の記録を書き込めませんでした。"));
    }
    tolerated([&] {
        info.SetStatus(local, DataStatusFree);
        info.SetShareStatus(local, ShareStatusShared);
    });
    for (const auto &[childShared, childLocal] : childFolders)
        tolerated([&] {
            info.SetStatus(childLocal, DataStatusFree);
            info.SetShareStatus(childLocal, ShareStatusShared);
        });
    // A claim that cannot be removed now is ours and stale: the next run takes it back.
    claim.remove(reason);
    return 1;
}

bool TDataSentakuListCtl::ReleaseSharedDataSet(TDataSentakuRec &rec, TSharedOutcome &outcome)
{
    TDataListRec &data = rec.Data;
    if (data.NetDrive != 1 || isBlank(data.PasName) || isBlank(data.LocalPath)) {
        outcome.failure = QStringLiteral("このデータは共有データではありません。");
        return false;
    }
    const TSystemDef &sd = m_dm.settings();
    const QString computer = thisComputer(sd);
    const QString shared = withoutTrailingSlash(data.PasName);
    const QString local = withoutTrailingSlash(data.LocalPath);
    TDataInfomation info(m_dm);
    info.setConnectionMode(m_connectionMode);
    const SharedClaim claim(shared, datastore::DataFileName(sd));
    SharedHolder holder;
    if (claim.read(holder) == SharedClaim::State::Held && holder.phase != ClaimPhase::Held
        && holder.computer == computer && datastore::holderRuns(holder, computer)) {
        outcome.failure = kBusyHereText;
        return false;
    }
    QString reason;
    if (!claim.remove(reason)) {
        outcome.failure = QStringLiteral("共有データの取得の記録を解除できませんでした。\r") + reason;
        return false;
    }
    QStringList sharedSide{shared};
    for (const TDataListRec &child : rec.Children)
        sharedSide << withoutTrailingSlash(child.PasName);
    for (const QString &folder : sharedSide)
        if (QFileInfo::exists(info.InfoFilePath(folder)))
            tolerated([&] {
                info.SetStatus(folder, DataStatusFree);
                info.SetShareStatus(folder, ShareStatusShared);
            });
    if (data.KyoyuLock == 1) {
        for (TDataListRec &child : rec.Children) {
            child.KyoyuLock = 0;
            recorded(outcome.notices, [&] { return UpdateDataListRecord(child, false); });
        }
        data.KyoyuLock = 0;
        if (!recorded(outcome.notices, [&] { return UpdateDataListRecord(data, false); })) {
            outcome.failure = QStringLiteral("データリストに解除の記録を書き込めませんでした。");
            return false;
        }
    }
    if (QFileInfo::exists(info.InfoFilePath(local)))
        tolerated([&] { info.SetShareStatus(local, ShareStatusShared); });
    return true;
}
