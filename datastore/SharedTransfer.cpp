// Fetching a shared data set to this computer and storing it back (LOCAL mode).
//
// Two computers coordinate only through the information files on the shared side:
// the shared status (1 resting there, 2 fetched by the operator named beside it) and
// the data status 7 while a transfer writes into a folder. The copies themselves never
// leave a half-written file behind (platform/FolderCopy.h): a failed store keeps the
// shared side's old files, and the data set stays fetched here.

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/DbErrorReporter.h"
#include "datastore/FolderFiles.h"
#include "platform/DesktopServices.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <stdexcept>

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

// Runs a write on the shared side whose failure the transfer goes on without.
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

// The state box of a shared data set: its folder, the operator who holds it and why the
// transfer stopped, in red.
void showStateBox(platform::DesktopServices &desktop, const TSystemDef &sd, const QString &folder,
                  const TDataInfomationRec &info, const QString &text)
{
    platform::Message m;
    m.kind = MessageKind::Warning;
    m.caption = kStateCaption;
    m.titleWord = kStateCaption;
    m.lines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + folder, QString(), QStringLiteral("【オペレータ】")};
    if (info.ShareOpCode != 0) {
        const qint64 groupBase = qint64(sd.GroupId) * 10000;
        m.lines << QStringLiteral("　%1").arg(groupBase > 0 ? info.ShareOpCode % groupBase : info.ShareOpCode);
    }
    m.lines << QString() << QStringLiteral("【オペレータ名】") << QStringLiteral("　") + info.ShareOpName;
    m.text = text;
    desktop.show(m);
}

} // namespace

// ---------------------------------------------------------------------------------
// One folder's transfer

QString TDataInfomation::TransferPattern(const QString &folder) const
{
    const QString name = QFileInfo(datastore::DataFileName(m_dm.settings())).completeBaseName();
    return withoutTrailingSlash(folder) + u'/' + name + QStringLiteral(".*");
}

int TDataInfomation::FetchCopy(const QString &sharedFolder, const QString &localFolder, bool quiet)
{
    if (isBlank(sharedFolder) || isBlank(localFolder))
        return 0;
    platform::DesktopServices &desktop = m_dm.errors().desktop();
    if (!QDir().mkpath(localFolder)) {
        if (!quiet)
            desktop.showMessage(MessageKind::Warning, QStringLiteral("\"%1\"の作成に失敗しました。").arg(localFolder));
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
    if (shared.ShareStatus == ShareStatusFetched) {
        // Somebody holds it: the local copy is refreshed, not taken over.
        if (reachable)
            CopyFolderFiles(desktop, TransferPattern(sharedFolder), localFolder, FolderFileCopy);
        else if (!quiet)
            throw std::runtime_error(kGoneText.toStdString());
        return -1;
    }
    if (!reachable) {
        if (!quiet)
            throw std::runtime_error(kGoneText.toStdString());
        return 0;
    }
    SetStatus(sharedFolder, DataStatusPasting);
    const bool copied = CopyFolderFiles(desktop, TransferPattern(sharedFolder), localFolder, FolderFileCopy);
    // Lets the file system of the share settle before the marks are written.
    QThread::msleep(300);
    SetStatus(localFolder, DataStatusFree);
    SetStatus(sharedFolder, DataStatusFree);
    SetShareStatus(localFolder, ShareStatusFetched);
    SetShareStatusIfChanged(sharedFolder, ShareStatusFetched);
    return copied ? 1 : 0;
}

int TDataInfomation::StoreCopy(const QString &sharedFolder, const QString &localFolder, bool quiet)
{
    if (isBlank(sharedFolder) || isBlank(localFolder))
        return 0;
    platform::DesktopServices &desktop = m_dm.errors().desktop();
    // Released on the shared side first; a side that cannot be written fails the copy
    // below, which takes the data set back.
    tolerated([&] { SetShareStatusIfChanged(sharedFolder, ShareStatusShared); });
    SetShareStatus(localFolder, ShareStatusShared);
    if (!tolerated([&] { SetStatus(sharedFolder, DataStatusPasting); }) && !quiet)
        desktop.showMessage(MessageKind::Information,
                            QStringLiteral("共有サーバー上のデータ領域が削除された可能性があります。\r"
                                           "現在の領域設定情報でデータ領域を作成します。"));
    const bool copied = CopyFolderFiles(desktop, TransferPattern(localFolder), sharedFolder, FolderFileCopy);
    SetStatus(localFolder, DataStatusFree);
    tolerated([&] { SetStatus(sharedFolder, DataStatusFree); });
    if (copied)
        return 1;
    SetShareStatus(localFolder, ShareStatusFetched);
    tolerated([&] { SetShareStatusIfChanged(sharedFolder, ShareStatusFetched); });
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

int TDataSentakuListCtl::FetchSharedDataSet(TDataSentakuRec &rec, bool quiet)
{
    TDataListRec &data = rec.Data;
    if (isBlank(data.PasName) || isBlank(data.LocalPath))
        return 0;
    const TSystemDef &sd = m_dm.settings();
    platform::DesktopServices &desktop = m_dm.errors().desktop();
    const QString dataFile = datastore::DataFileName(sd);
    const QString shared = withoutTrailingSlash(data.PasName);
    const QString local = withoutTrailingSlash(data.LocalPath);
    TDataInfomation info(m_dm);
    info.setConnectionMode(m_connectionMode);

    // 2-3: the shared side must be readable (an empty slot counts as readable).
    TDataInfomationRec desc;
    const bool readable = info.ReadDataInfo(shared, desc) == 1 || isEmptySlotName(data.EntText);
    if (!readable) {
        if (!quiet) {
            platform::Message m;
            m.kind = MessageKind::Warning;
            m.caption = m.titleWord = kStateCaption;
            m.lines = {QStringLiteral("【共有データパス】"), shared};
            m.text = kUnreachableText;
            desktop.show(m);
        }
        return 0;
    }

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
    UpdateDataListRecord(data, false, true);
    DeleteDataListChildRecord(data, true);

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
            UpdateDataListRecord(child, false, true);
            rec.Children.append(child);
            if (childDesc.Status == DataStatusBroken)
                broken = true;
        }
    }
    if (broken) {
        showStateBox(desktop, sd, shared, desc, kBrokenText);
        return -1;
    }

    // 7: the copy.
    const int result = info.FetchCopy(shared, local, quiet);
    if (result == -1) {
        TDataInfomationRec now;
        info.ReadDataInfo(shared, now);
        showStateBox(desktop, sd, shared, now, now.Status == DataStatusBroken ? kBrokenText : kInUseText);
    }
    if (result == 0) {
        tolerated([&] { info.SetShareStatus(shared, ShareStatusShared); });
        return 0;
    }
    data.KyoyuLock = result == 1 ? 1 : 0;
    UpdateDataListRecord(data, false, true);
    if (data.isCombinedParent()) {
        // Child folders left from an earlier fetch go before the children come anew.
        for (const auto &[position, sub] : dataSubFolders(local, dataFile))
            DeleteFolderTree(desktop, sub, FolderFileDelete, false, true);
        for (TDataListRec &child : rec.Children) {
            const QString childShared = withoutTrailingSlash(child.PasName);
            if (!QFileInfo::exists(childShared + u'/' + dataFile))
                continue;
            const QString childLocal = local + childShared.mid(shared.size());
            if (info.FetchCopy(childShared, childLocal, true) == 0)
                break;
            child.KyoyuLock = data.KyoyuLock;
            UpdateDataListRecord(child, false, true);
        }
    }
    return result;
}

int TDataSentakuListCtl::StoreSharedDataSet(TDataSentakuRec &rec, bool quiet)
{
    TDataListRec &data = rec.Data;
    if (isBlank(data.PasName) || isBlank(data.LocalPath))
        return 0;
    const TSystemDef &sd = m_dm.settings();
    platform::DesktopServices &desktop = m_dm.errors().desktop();
    const QString dataFile = datastore::DataFileName(sd);
    const QString shared = withoutTrailingSlash(data.PasName);
    TDataInfomation info(m_dm);
    info.setConnectionMode(m_connectionMode);

    const int result = info.StoreCopy(shared, withoutTrailingSlash(data.LocalPath), quiet);
    if (result != 1)
        return result;
    data.KyoyuLock = 0;
    UpdateDataListRecord(data, false, true);
    // The distributed children go to the shared side anew. A child folder that is about
    // to be replaced stays until its new files are in (the copy replaces each file in one
    // step), so that the shared side never lacks a child that this computer still has;
    // only the children this computer no longer has are removed first.
    QStringList replaced;
    if (data.isCombinedParent())
        for (const TDataListRec &child : rec.Children)
            if (QFileInfo::exists(withoutTrailingSlash(child.LocalPath) + u'/' + dataFile))
                replaced << QDir::cleanPath(child.PasName);
    for (const auto &[position, sub] : dataSubFolders(shared, dataFile)) {
        if (replaced.contains(QDir::cleanPath(sub)))
            continue;
        DeleteFolderTree(desktop, sub, FolderFileDelete, false, false);
        QThread::msleep(500);
    }
    if (data.isCombinedParent()) {
        for (TDataListRec &child : rec.Children) {
            if (replaced.contains(QDir::cleanPath(child.PasName)))
                info.StoreCopy(withoutTrailingSlash(child.PasName), withoutTrailingSlash(child.LocalPath), true);
            child.KyoyuLock = data.KyoyuLock;
            UpdateDataListRecord(child, false, true);
        }
    }
    return result;
}
