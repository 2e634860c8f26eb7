/*
 * Decides whether a data set may be selected, used as a destination, returned to after a cancelled
 * run or fetched from the shared side, and tells the user why not. Select() passes the working
 * folder to FolderCheck(), which lets StateCheck() read the recorded state and then looks for the
 * data file itself; FallBackTo() takes the same path for an earlier folder. The purpose given to
 * the constructor settles which states are checked and which messages appear, and the connection
 * mode settles whether files are looked up on this computer or through the server. DataDamagedFlag
 * in the settings is shared state between these steps.
 */
#include "steps/DataSetChoice.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/Connections.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/DbErrorText.h"
#include "datastore/DbVersionCatalogue.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/TextWidth.h"

#include <QFileInfo>

#include <stdexcept>

namespace steps {

namespace {

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

const QString kNoDataFile = QStringLiteral("このフォルダには財務データがありません。\r");

QString withoutTrailingSlash(QString path)
{
    // The size test keeps the root folder: "/a/b//" becomes "/a/b", but "/" stays "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool isDestination(ChoicePurpose p)
{
    return p == ChoicePurpose::Destination || p == ChoicePurpose::DestinationShort;
}

} // namespace

DataSetChoice::DataSetChoice(AppContext &ctx, ChoicePurpose purpose)
    : m_ctx(ctx)
    , m_info(std::make_unique<TDataInfomation>(ctx.dm()))
    , m_purpose(purpose)
{
}

// Defined here, where DataInfomation.h is included, because deleting the object that m_info owns
// needs its complete type.
DataSetChoice::~DataSetChoice() = default;

QList<int> DataSetChoice::allowedStates() const
{
    // In LOCAL mode data in use is refused; in the other modes it can be selected beside free
    // data.
    return m_ctx.settings().ConnectionMode == LOCAL ? QList<int>{DataStatusFree}
                                                    : QList<int>{DataStatusFree, DataStatusInUse};
}

bool DataSetChoice::UpdateBlocked(const TDataListRec &row)
{
    // The parts 5, 10 and 2 give "5.10.2". The lock alone blocks nothing: it counts only while
    // that version still needs an update.
    const QString version = QStringLiteral("%1.%2.%3").arg(row.VerMajor).arg(row.VerMinor1).arg(row.VerMinor2);
    return row.UpdateLock == 1 && DbUpdateNeeded(DbKindCompany, version);
}

bool DataSetChoice::OnSharedSide(const TDataListRec &row) const
{
    // Only the LOCAL mode knows this case; there it takes a row on the net drive whose KyoyuLock
    // is 0.
    return m_ctx.settings().ConnectionMode == LOCAL && row.NetDrive == 1 && row.KyoyuLock == 0;
}

bool DataSetChoice::Choosable(const TDataListRec &row) const
{
    // A row on the shared side can be chosen only with the automatic transfer, the same condition
    // under which Select() accepts it. This looks at the row alone, so Select() can still refuse
    // it after its folder check.
    return row.DataStatus != 1 && !(OnSharedSide(row) && !m_ctx.settings().SharedAutoStore);
}

// ---------------------------------------------------------------------------------
// Selection

ChoiceResult DataSetChoice::Select(const TDataListRec &row)
{
    TSystemDef &def = m_ctx.settings();
    platform::DesktopServices &desktop = m_ctx.desktop();
    // FolderCheck() reads this flag after the state check. A 1 left from an earlier selection
    // would turn a plain refusal into Damaged.
    def.DataDamagedFlag = 0;
    ChoiceResult result;
    const QString folder = row.LocalPath;
    // The accepting returns go through here; a refusal returns result without an outcome or paths
    // being set.
    const auto chosen = [&](ChoiceOutcome outcome) {
        result.outcome = outcome;
        result.workingFolder = folder;
        result.sharedPath = row.PasName;
        return result;
    };

    if (isDestination(m_purpose)) {
        // Caught before the folder check, which would only report that data exists there and not
        // that it is the current data set.
        if (folder == def.DataPath) {
            desktop.showMessage(MessageKind::Information,
                                QStringLiteral("このデータは現在選択中のデータです。\r他の場所を選んで下さい。"));
            return result;
        }
        FolderState check = FolderState::Refused;
        try {
            check = FolderCheck(folder);
        } catch (const std::exception &e) {
            desktop.showMessage(MessageKind::Error, DbErrorUserText(e));
            return result;
        }
        // The answers are turned round for a destination: NoData is the wanted one and Usable
        // means the place is taken. Refused and Damaged fall through to the return without a
        // message from here.
        if (check == FolderState::NoData)
            return chosen(ChoiceOutcome::Destination);
        if (check == FolderState::Usable)
            desktop.showMessage(MessageKind::Information,
                                QStringLiteral("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。"));
        return result;
    }

    // A shared data set still on the shared side needs fetching first: by hand, or,
    // with the automatic transfer, by the caller after the selection. Its working folder
    // holds nothing yet, so the folder check belongs to the fetch (which reads the shared
    // side's state: broken, held by somebody, gone).
    if (OnSharedSide(row)) {
        if (!def.SharedAutoStore) {
            desktop.showMessage(MessageKind::Information,
                                QStringLiteral("このデータは共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。"));
            return result;
        }
        return chosen(ChoiceOutcome::Chosen);
    }
    // The folder check; an error there runs the verification.
    FolderState check = FolderState::Refused;
    try {
        check = FolderCheck(folder);
    } catch (const std::exception &e) {
        desktop.showMessage(MessageKind::Error, DbErrorUserText(e));
        // After an error the folder never counts as usable. A result of 0 from CheckDataBroken
        // makes it Damaged, which is also said to the user; other results leave it Refused.
        check = m_ctx.dm().CheckDataBroken(def.ServerHost, folder, false) == 0 ? FolderState::Damaged
                                                                                : FolderState::Refused;
        if (check == FolderState::Damaged)
            desktop.showMessage(MessageKind::Error, TDataInfoFile::DataDamagedMessage());
    }
    if (check == FolderState::Usable) {
        // Updating forbidden while an update is needed refuses in types 0 and 1.
        if ((m_purpose == ChoicePurpose::Manage || m_purpose == ChoicePurpose::AtStart) && UpdateBlocked(row)) {
            platform::Message m;
            m.kind = MessageKind::Information;
            m.caption = QStringLiteral("情報");
            m.titleWord = QStringLiteral("情報");
            m.lines = {QStringLiteral("このデータは、「データの更新」処理を行うことが禁止されています。"),
                       QStringLiteral("データを選択したい場合は、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を"),
                       QStringLiteral("開き、[データの更新: 禁止する]項目のチェックを外して下さい。")};
            m.text = m.lines.join(u'\r');
            desktop.show(m);
            return result;
        }
        // Reached only with a usable folder. For other purposes than Manage and AtStart a pending
        // update does not stand in the way.
        return chosen(ChoiceOutcome::Chosen);
    }
    // Lets the caller tell damaged data from other refusals, which look the same in the outcome.
    result.foundDamaged = check == FolderState::Damaged;
    return result;
}

// ---------------------------------------------------------------------------------
// Folder and state checks

QString DataSetChoice::DataFilePath(const QString &folder) const
{
    return platform::joinPath(folder, datastore::DataFileName(m_ctx.settings()));
}

bool DataSetChoice::DataFileExists(const QString &folder)
{
    // In the server modes the path is one on the server, so a look at this computer's disk would
    // say nothing about it.
    const QString file = DataFilePath(folder);
    return m_ctx.settings().ConnectionMode == LOCAL ? QFileInfo(file).isFile()
                                                    : m_ctx.dm().Files.ServerFileOperation(QStringLiteral("FExist"), file);
}

FolderState DataSetChoice::FolderCheck(const QString &path)
{
    const TSystemDef &def = m_ctx.settings();
    // A path of blanks alone, half-width or full-width, becomes empty here and is caught by the
    // next test.
    const QString folder = platform::stripBlanks(path);
    if (folder.isEmpty()) {
        // ForModule gets an answer, while the other purposes get an exception. Callers therefore
        // have to catch: Select() shows the error, FallBackTo() drops the path.
        if (m_purpose == ChoicePurpose::ForModule)
            return FolderState::InvalidPath;
        throw std::runtime_error(QStringLiteral("データフォルダパスが不正です。\r処理を中止します。").toStdString());
    }
    const bool withMessages =
        m_purpose == ChoicePurpose::Manage || m_purpose == ChoicePurpose::AtStart || m_purpose == ChoicePurpose::ForModule;
    bool runCheck = false;
    switch (def.ConnectionMode) {
    case LOCAL:
        // In LOCAL mode a destination is state-checked too, but silently, because withMessages is
        // false for it. Purposes outside both groups skip the state and only have the file looked
        // up.
        runCheck = withMessages || isDestination(m_purpose);
        break;
    case SERVER:
    case SBC:
        if (!withMessages && !isDestination(m_purpose))
            return FolderState::Refused;
        // On a server a destination skips the state check and goes straight to the file test
        // below.
        runCheck = withMessages;
        break;
    default:
        m_ctx.desktop().showMessage(MessageKind::Error, QStringLiteral("製品タイプ不整合のためデータを起動できませんでした。\r"),
                                    MessageButtons::Yes, MessageResult::Yes);
        return FolderState::Refused;
    }
    if (runCheck) {
        const QList<int> allowed = allowedStates();
        const int state = StateCheck(folder, {allowed, withMessages, withMessages, false});
        // An unknown state is not among the allowed ones, so a missing file that StateCheck() has
        // already reported ends here and is not reported a second time below.
        if (!allowed.contains(state))
            return def.DataDamagedFlag == 1 ? FolderState::Damaged : FolderState::Refused;
    }
    const QString file = DataFilePath(folder);
    // Only this branch answers NoData. With messages on, a missing file has normally left through
    // the state check already, so NoData mostly reaches the silent purposes, such as a
    // destination.
    if (def.ConnectionMode == LOCAL)
        return QFileInfo(file).isFile() ? FolderState::Usable : FolderState::NoData;
    if (m_ctx.dm().Files.ServerFileOperation(QStringLiteral("FExist"), file))
        return FolderState::Usable;
    if (withMessages)
        m_ctx.desktop().showMessage(MessageKind::Warning, kNoDataFile, MessageButtons::Yes, MessageResult::Yes);
    return FolderState::Refused;
}

int DataSetChoice::StateCheck(const QString &folder, const StateCheckRules &rules)
{
    // localFiles forces the look at this computer's disk whatever the connection mode is.
    const bool present = rules.localFiles ? QFileInfo(DataFilePath(folder)).isFile() : DataFileExists(folder);
    if (!present) {
        // Without the message an absent file counts as free: this lets an empty destination folder
        // pass the state check in FolderCheck() and reach its NoData answer. With the message the
        // same folder is unknown, which refuses it.
        if (!rules.dataFileMessage)
            return DataStatusFree;
        m_ctx.desktop().showMessage(MessageKind::Warning, kNoDataFile, MessageButtons::Yes, MessageResult::Yes);
        return DataStatusUnknown;
    }
    TDataInfomationRec info;
    m_info->ReadDataInfo(folder, info);
    const int state = info.Status;
    // Unknown and broken states return without a box, even when the rules ask for one. The box is
    // for a readable state that is merely not allowed, such as data in use in LOCAL mode.
    if (state == DataStatusUnknown || state == DataStatusBroken || !rules.stateMessage || rules.allowed.contains(state))
        return state;
    RefusedStateBox(folder, info);
    return state;
}

int DataSetChoice::CheckedState(const QString &folder)
{
    // No state box; only a folder without data is said.
    if (!DataFileExists(folder)) {
        m_ctx.desktop().showMessage(MessageKind::Warning, kNoDataFile, MessageButtons::Yes, MessageResult::Yes);
        return DataStatusUnknown;
    }
    TDataInfomationRec info;
    m_info->ReadDataInfo(folder, info);
    // No list of allowed states is applied here; the caller gets the status as read and judges it.
    return info.Status;
}

void DataSetChoice::RefusedStateBox(const QString &folder, const TDataInfomationRec &info)
{
    QString text = QStringLiteral("このデータは%1のため処理が行えません。").arg(TDataSentakuListCtl::StatusName(info.Status));
    // Only a run that ended abnormally can leave this state behind without a user, so the hint
    // about clearing it is limited to data in use.
    if (info.Status == DataStatusInUse)
        text += QStringLiteral("\r前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。");
    StateBox(QStringLiteral("選択データの状態"), folder, info.StatusOpCode, info.StatusOpName, text);
}

void DataSetChoice::StateBox(const QString &caption, const QString &folder, int opCode, const QString &opName,
                             const QString &text)
{
    // Operator codes are shown without their group part: with GroupId 3, group is 30000 and code
    // 30012 appears as 12. With GroupId 0 the code is shown whole, which also avoids a division by
    // zero.
    const int group = m_ctx.settings().GroupId * 10000;
    platform::Message m;
    m.kind = MessageKind::Warning;
    m.caption = caption;
    m.titleWord = caption;
    m.lines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + folder, QString(),
               QStringLiteral("【オペレータ】"), QStringLiteral("　%1").arg(group > 0 ? opCode % group : opCode), QString(),
               QStringLiteral("【オペレータ名】"), QStringLiteral("　") + opName};
    m.text = text;
    m_ctx.desktop().show(m);
}

// ---------------------------------------------------------------------------------
// A cancelled run

FallBack DataSetChoice::FallBackTo(const QString &previousPath)
{
    const QString previous = withoutTrailingSlash(previousPath);
    FolderState check = FolderState::InvalidPath;
    // A previous choice whose database is gone was deleted in the meantime: that is
    // said as such, not as a folder without data.
    const bool present = DataFileExists(previous);
    if (previous.isEmpty()) {
        check = FolderState::InvalidPath;
    } else if (!present) {
        // FolderCheck() is not asked about a missing file, because for purposes with messages it
        // would show the no-data warning and answer Refused, and the deletion could not be told
        // apart.
        check = FolderState::NoData;
    } else {
        try {
            check = FolderCheck(previous);
        } catch (const std::exception &) {
            // An error is not shown here; the earlier choice is simply given up.
            check = FolderState::InvalidPath;
        }
    }
    if (check == FolderState::Usable)
        return FallBack::Previous;
    if (check == FolderState::NoData) {
        m_ctx.desktop().showMessage(MessageKind::Information, QStringLiteral("前回、選択したデータは削除されています。\r"));
        return FallBack::Deleted;
    }
    // Stands for an empty path, an error, and a refused or damaged folder alike. This method adds
    // no message of its own; FolderCheck() may already have shown one.
    return FallBack::Dropped;
}

// ---------------------------------------------------------------------------------
// The shared data selection

SharedChoice DataSetChoice::SelectShared(const TDataSentakuRec &entry, int shareState)
{
    platform::DesktopServices &desktop = m_ctx.desktop();
    const QString folder = entry.Data.PasName;
    const QString name = entry.Data.EntText;
    // An empty area that another computer fetched is being filled there.
    if (shareState == ShareStatusFetched && (name == kEmptySlotName || name == kNewSlotName)) {
        desktop.showLines(MessageKind::Information,
                          {QStringLiteral("この領域は、現在データが作成されている可能性があるため選択できません。")});
        return SharedChoice::AreaBeingFilled;
    }
    // Tested before the members, so an unreachable server is reported as such and the states in
    // the list are not relied on.
    if (!QFileInfo(folder).isDir()) {
        desktop.showLines(MessageKind::Warning,
                          {QStringLiteral("共有サーバーが起動していない、接続が切断されている または "
                                          "共有サーバー上のデータ領域が削除された可能性があります。"),
                           QStringLiteral("共有サーバーが起動している場合は [更新]ボタンを押しデータリストの再作成を行って下さい。")});
        return SharedChoice::FolderGone;
    }
    // A combined set is taken as a whole: the first member with DataStatus 1 stops the selection,
    // and the box names that member's folder, not the parent's.
    if (entry.Data.isCombinedParent()) {
        for (const TDataListRec &child : std::as_const(entry.Children)) {
            if (child.DataStatus != 1)
                continue;
            platform::Message m;
            m.kind = MessageKind::Warning;
            m.caption = QStringLiteral("選択データの状態");
            m.titleWord = m.caption;
            m.lines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + child.PasName, QStringLiteral("【オペレータ】"),
                       QStringLiteral("【オペレータ名】")};
            m.text = QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
            desktop.show(m);
            return SharedChoice::BrokenMember;
        }
    }
    // Nothing has been fetched or changed up to here; the method only judges the entry.
    return SharedChoice::Chosen;
}

} // namespace steps
