/*
 * Lets the operator choose a data set and loops until one is open and usable or the operator gives
 * up. The chosen folder travels through the settings' DataPath, which the launched module reads
 * and rewrites, while DataConnected tells whether a data set is open and PreviousDataPath holds
 * the fallback. In stand-alone runs with a local connection, a shared data set is fetched before
 * it is opened and can be stored back after it is released. Folder lookups go through one
 * catalogue object, and database failures go through the data module's error handler, so most
 * steps end in a result code and a message box.
 */
#include "steps/SourceDataSelection.h"
#include "datastore/DbErrorText.h"

#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/ModuleRegistry.h"
#include "datastore/SharedOutcome.h"
#include "depreciation/WarekiLib.h"
#include "export/ComDataExport.h"
#include "export/MojiBunkatu.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace steps {

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

namespace {

// The shared folder and flags of folder's catalogue row; false when folder is blank or
// the row cannot be read (the log keeps why).
bool lookUpSharePath(TDM &dm, TDataSentakuListCtl &catalogue, const QString &folder, QString &sharePath, int &shared,
                     int &fetched)
{
    // Starts as false so that an attempt that fails midway gives callers the same answer as a
    // conversion that was refused.
    bool converted = false;
    dm.errors().attempt([&] { converted = catalogue.ConvLocalPathToSharePath(folder, sharePath, shared, fetched); });
    return converted;
}

} // namespace

TSourceDataSelection::TSourceDataSelection(AppContext &ctx, const TComDataExport &exporter)
    : m_ctx(ctx)
    , m_exporter(exporter)
{
}

// Defined here because the header only declares TDataSentakuListCtl, and the unique_ptr needs the
// complete type to delete it.
TSourceDataSelection::~TSourceDataSelection() = default;

TDataSentakuListCtl &TSourceDataSelection::catalogue()
{
    // Created on first use and then kept, so runs that never look up a folder do not build a
    // catalogue.
    if (!m_catalogue)
        m_catalogue = std::make_unique<TDataSentakuListCtl>(m_ctx.dm());
    return *m_catalogue;
}

// The lines are joined by a carriage return alone. For n = 3 and DataSelectStyle 1 they are
// SyoriType=3, JyokenSet=1, DataType=-13, CodeType=0 and the DataVerMajor line; a style other than
// 1 or 2 leaves out the DataType and CodeType lines.
QString TSourceDataSelection::LaunchParameters(int n) const
{
    QStringList lines{QStringLiteral("SyoriType=%1").arg(n), QStringLiteral("JyokenSet=1")};
    if (m_exporter.DataSelectStyle == 1)
        lines << QStringLiteral("DataType=%1").arg(-13) << QStringLiteral("CodeType=%1").arg(0);
    else if (m_exporter.DataSelectStyle == 2)
        lines << QStringLiteral("DataType=%1").arg(2) << QStringLiteral("CodeType=%1").arg(0);
    lines << QStringLiteral("DataVerMajor=%1").arg(m_exporter.DataVerMajor);
    return lines.join(u'\r');
}

bool TSourceDataSelection::SelectData(QString &folder)
{
    // The open data set has to be let go first, while folder still names it; the next call
    // overwrites folder with the new choice.
    Release(folder);
    const int r = SelectAndConnectData(3, folder);
    // The folder is tested as well because the selection can answer 1 and still leave a blank
    // path, in which case nothing was opened.
    return r == 1 && !folder.isEmpty();
}

void TSourceDataSelection::Release(const QString &folder)
{
    // Makes a second call harmless: without an open data set there is nothing to release or to
    // store back.
    if (!DataConnected)
        return;
    // Release comes before storing, so the data set is no longer open through this object when it
    // is sent to the shared side.
    m_ctx.dm().AccDatRelease(folder, true, false);
    DataConnected = false;
    if (m_ctx.settings().RunMode == 0)
        StoreSharedData(folder);
}

void TSourceDataSelection::recordChoice(const QString &folder)
{
    m_ctx.settings().DataPath = folder;
}

// The selection module is launched by name and answers with its result code only: it
// starts from the choice recorded in the settings and leaves its own choice there.
int TSourceDataSelection::launchSelection(int n, QString &folder)
{
    recordChoice(folder);
    // The guard copies the recorded path back after the module has ended, also when the launch
    // throws, so folder and the settings agree afterwards.
    const auto answer = qScopeGuard([&] { folder = m_ctx.settings().DataPath; });
    return LaunchModule(m_ctx.dm(), QStringLiteral("QmDataSenkaku"), 1, LaunchParameters(n));
}

// Only Ok counts as a wish to choose again; callers treat every other answer as giving up.
bool TSourceDataSelection::confirmAgain(const QString &text)
{
    return m_ctx.desktop().showMessage(MessageKind::Confirmation, text, MessageButtons::OkCancel, MessageResult::Ok)
        == MessageResult::Ok;
}

// Each pass launches the module, fetches the data set if needed, opens it and checks it. A data
// set that passes ends the loop; a refused one leads to another pass or, when the operator
// declines, to an empty choice and 0. The return value tells whether the module reported a new
// choice, not whether a data set is open: DataConnected tells that.
int TSourceDataSelection::SelectAndConnectData(int n, QString &chosen)
{
    TSystemDef &def = m_ctx.settings();
    TDM &dm = m_ctx.dm();
    platform::DesktopServices &desktop = m_ctx.desktop();
    // Cleared up front so that the version of the data set open before is not taken for that of
    // the coming choice.
    def.DataVersion.clear();
    // The choice so far: the module starts from it and a failed choice falls back to it.
    QString folder = def.DataPath;
    PreviousDataPath = folder;
    // However the selection ends, the choice it ends with is the recorded one.
    const auto record = qScopeGuard([&] { recordChoice(folder); });
    // Every normal return goes through this, which keeps chosen equal to the path the guard
    // records.
    const auto outcome = [&](int result) {
        chosen = folder;
        return result;
    };
    bool firstPass = true;
    for (;;) {
        // 2: the selection module.
        int r = 0;
        // On the first pass a cancelled module leaves the recorded choice in folder, which is then
        // opened with r = 0. On a later pass folder may name a refused data set, so the fallback
        // replaces it. Example: A was recorded, B is chosen and refused, and the module is then
        // cancelled: folder returns to A, A is opened again and the result is 0.
        if (launchSelection(n, folder) == 1)
            r = 1;
        else if (!firstPass)
            folder = PreviousDataPath;
        // 3: nothing chosen.
        if (folder.trimmed().isEmpty())
            return outcome(r);
        // 4-5: a shared data set is made usable here first.
        if (def.RunMode == 0 && def.ConnectionMode == LOCAL) {
            QString sharePath;
            int shared = 0, fetched = 0;
            // FetchSharedData repeats this lookup, but would only show a warning when it fails.
            // Looking here first allows the operator to be asked whether to choose again.
            if (!lookUpSharePath(m_ctx.dm(), catalogue(), folder, sharePath, shared, fetched)) {
                if (confirmAgain(QStringLiteral("共有データパスの変換に失敗しました。\rデータ選択画面を開き、選択しなおしますか？\r"))) {
                    folder = PreviousDataPath;
                    firstPass = false;
                    continue;
                }
                folder.clear();
                return outcome(0);
            }
            // Both 0 and a refusal such as -1 lead back to the module without a question; only 1
            // goes on to opening.
            if (FetchSharedData(folder, def.SharedAutoStore) != 1) {
                folder = PreviousDataPath;
                firstPass = false;
                continue;
            }
        }
        // 6-11: open and check, with the progress window shown.
        bool usable = false;
        {
            // The progress window belongs to this block and lasts through the checks, their
            // questions and any storing back.
            const auto progress = desktop.beginProgress(QStringLiteral("接続中"), QStringLiteral("会計データに接続中です…"));
            const QString again = QStringLiteral("データ選択画面を開き、別のデータを選択しますか？\r");
            DataConnected = dm.errors().attempt([&] { dm.fnAccDatConnected(def.ServerHost, folder, true); });
            bool giveUp = false;
            if (!DataConnected) {
                giveUp = !confirmAgain(QStringLiteral("データの接続に失敗しました。\r") + again);
            } else if (!dm.errors().attempt([&] { dm.Dat.fnGetAccInfo(); })) {
                giveUp = !confirmAgain(QStringLiteral("データの接続に失敗しました。\r") + again);
            } else if (bool permitted = false; // a right that cannot be read is no right
                       !dm.errors().attempt([&] { permitted = dm.Dat.IsDataPermitted(); }) || !permitted) {
                giveUp = !confirmAgain(QStringLiteral("このデータを扱う権限がありません。\r") + again);
                // The connection was made before the right could be checked, so it is undone here,
                // and clearing DataConnected keeps a later Release from doing it twice.
                dm.AccDatRelease(folder, true, false);
                DataConnected = false;
            } else {
                dm.errors().attempt([&] { dm.Dat.fnGetDataBaseVer(def.DataVersion); });
                // Compared with the exporter's RequiredVer, the same value the refusal text shows
                // to the operator.
                if (!IsVersionSupported(def.DataVersion, m_exporter.RequiredVer)) {
                    giveUp = !confirmAgain(QStringLiteral("このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:")
                                           + m_exporter.RequiredVer + QStringLiteral("以降のデータを選択して下さい。") + u'\r'
                                           + u'\r' + again);
                    dm.AccDatRelease(folder, true, false);
                    DataConnected = false;
                } else {
                    usable = true;
                }
            }
            if (giveUp) {
                folder.clear();
                return outcome(0);
            }
            // A refused data set may have been fetched in this pass, so it is offered for storing
            // back before the next choice replaces folder.
            if (!usable && def.RunMode == 0)
                StoreSharedData(folder);
        }
        // Gives r and not a fixed 1: a fallback or kept data set that opens well still answers 0,
        // since nothing new was chosen.
        if (usable)
            return outcome(r);
        firstPass = false;
    }
}

// The early answers mean that no fetch is needed or that none is allowed. Otherwise the data set
// is received and counts as usable only when its data file is present afterwards.
int TSourceDataSelection::FetchSharedData(const QString &folder, bool automatic)
{
    TSystemDef &def = m_ctx.settings();
    platform::DesktopServices &desktop = m_ctx.desktop();
    if (def.RunMode != 0 || def.ConnectionMode != LOCAL)
        return 1;
    QString sharePath;
    int shared = 0, fetched = 0;
    if (!lookUpSharePath(m_ctx.dm(), catalogue(), folder, sharePath, shared, fetched)) {
        desktop.showMessage(MessageKind::Warning, QStringLiteral("共有データパスの変換に失敗しました。データ選択画面を開きます。"));
        return 0;
    }
    // Only shared = 1 with fetched = 0 needs a fetch. A data set that is not shared, or one that
    // is already fetched (1 and 1), can be used as it stands.
    if (shared != 1 || fetched != 0)
        return 1;
    if (!automatic) {
        desktop.showMessage(MessageKind::Warning,
                            QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。"));
        return 0;
    }
    TDataSentakuRec rec;
    int result = 0;
    // Declared outside the try block so that notices gathered before an exception can still be
    // shown in the handlers.
    TSharedOutcome outcome;
    {
        const auto progress = desktop.beginProgress(QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…"));
        try {
            catalogue().GetSentakuRecByPath(folder, rec);
            result = catalogue().FetchSharedDataSet(rec, true, outcome);
        } catch (const DbFailure &e) {
            // The animation is stopped before any box appears, because the progress window stays
            // open until this block is left.
            progress->stopAnimation();
            outcome.notices.Show(m_ctx.dm().errors(), desktop);
            m_ctx.dm().errors().report(e);
            return 0;
        } catch (const std::exception &e) {
            progress->stopAnimation();
            outcome.notices.Show(m_ctx.dm().errors(), desktop);
            desktop.showMessage(MessageKind::Warning, DbErrorUserText(e));
            return 0;
        }
        // A refusal's state box is shown; an unreachable shared side is told below, with
        // the share's path.
        outcome.notices.Show(m_ctx.dm().errors(), desktop);
        if (outcome.stateBox)
            desktop.show(*outcome.stateBox);
    }
    // A cause of this computer (a full disk, say), not of the shared side.
    const QString &failure = outcome.failure;
    // A reported success is checked against the disk: with result 1 but no data file in folder,
    // the code goes on to the failure messages and answers 0.
    if (result == 1 && QFileInfo::exists(platform::joinPath(folder, datastore::DataFileName(def))))
        return 1;
    // Another code, such as the refusal -1, goes to the caller unchanged and skips the messages
    // about an unreachable shared side.
    if (result != 0 && result != 1)
        return result;
    // The fallback is opened again later: a path keeps its letter case.
    PreviousDataPath = rec.Data.LocalPath;
    // A recorded failure text is shown line by line with the share's path; without one, the
    // general message about the shared server is shown instead.
    if (!failure.isEmpty()) {
        desktop.showLines(MessageKind::Warning, failure.split(u'\r') << QStringLiteral("共有データパス: ") + sharePath);
        return 0;
    }
    desktop.showLines(MessageKind::Information,
                      {QStringLiteral("共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。"),
                       QStringLiteral("共有データパス: ") + sharePath});
    return 0;
}

// Answers 1 when this data set needs no storing, and otherwise sends it only after it and its
// children pass the damage check.
int TSourceDataSelection::StoreSharedData(const QString &folder)
{
    TSystemDef &def = m_ctx.settings();
    platform::DesktopServices &desktop = m_ctx.desktop();
    if (def.RunMode != 0 || def.ConnectionMode != LOCAL || folder.isEmpty())
        return 1;
    // Tested before the automatic-storing setting, so data flagged as damaged answers 0 even when
    // that setting is off.
    if (def.DataDamagedFlag == 1)
        return 0;
    if (!def.SharedAutoStore)
        return 1;
    QString sharePath;
    int shared = 0, fetched = 0;
    if (!lookUpSharePath(m_ctx.dm(), catalogue(), folder, sharePath, shared, fetched)) {
        desktop.showMessage(MessageKind::Warning,
                            QStringLiteral("共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。"));
        return 0;
    }
    // The counterpart of the test in FetchSharedData: only a shared data set that has been fetched
    // (1 and 1) has something to send back.
    if (shared != 1 || fetched != 1)
        return 1;
    const auto progress = desktop.beginProgress(QStringLiteral("共有データ送信中"), QStringLiteral("共有データへ送信中…"));
    TSharedOutcome outcome;
    try {
        TDataSentakuRec rec;
        catalogue().GetSentakuRecByPath(folder, rec);
        TDM &dm = m_ctx.dm();
        // Every data set of a combined one is checked, also after a damaged one.
        bool sound = dm.CheckDataBroken(def.ServerHost, rec.Data.LocalPath, false) == 1;
        // The call stands to the left of && on purpose. With sound first, short-circuiting would
        // skip the remaining children after the first damaged one.
        for (const TDataListRec &child : rec.Children)
            sound = dm.CheckDataBroken(def.ServerHost, child.LocalPath, false) == 1 && sound;
        // One damaged member stops the whole data set: nothing is sent, not even the members that
        // passed.
        if (!sound) {
            progress->stopAnimation();
            desktop.showLines(MessageKind::Information,
                              {QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの自動保管を中止します。"),
                               QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。")});
            return 0;
        }
        const int stored = catalogue().StoreSharedDataSet(rec, outcome);
        outcome.notices.Show(m_ctx.dm().errors(), desktop);
        const QString &failure = outcome.failure;
        // The box needs a failure text; a result other than 1 without one is passed on with only
        // the notices shown above.
        if (stored != 1 && !failure.isEmpty()) {
            progress->stopAnimation();
            desktop.showLines(MessageKind::Warning,
                              QStringList{QStringLiteral("共有データの保管を中止しました。データはこのコンピュータに取得されたままです。")}
                                  << failure.split(u'\r') << QStringLiteral("共有データパス: ") + sharePath);
        }
        return stored;
    } catch (const DbFailure &e) {
        progress->stopAnimation();
        outcome.notices.Show(m_ctx.dm().errors(), desktop);
        m_ctx.dm().errors().report(e);
        return 0;
    } catch (const std::exception &e) {
        progress->stopAnimation();
        outcome.notices.Show(m_ctx.dm().errors(), desktop);
        desktop.showMessage(MessageKind::Warning, DbErrorUserText(e));
        return 0;
    }
}

// Applies the same mode and flag tests as StoreSharedData but shows no box; a failed lookup simply
// reads as false.
bool TSourceDataSelection::HoldsSharedData(const QString &folder)
{
    const TSystemDef &def = m_ctx.settings();
    if (def.RunMode != 0 || def.ConnectionMode != LOCAL || folder.isEmpty())
        return false;
    QString sharePath;
    int shared = 0, fetched = 0;
    return lookUpSharePath(m_ctx.dm(), catalogue(), folder, sharePath, shared, fetched) && shared == 1 && fetched == 1;
}

QStringList TSourceDataSelection::InfoLines() const
{
    const TAccInfo &a = m_ctx.dm().Dat.AccInfo;
    QStringList lines;
    // Both start empty, so when a name lookup throws, the list is still built: with kind empty,
    // the first line shows category alone.
    QString category, kind;
    try {
        category = TCompanyDatabase::DataTypeName(a.DataType);
        kind = TCompanyDatabase::DataKindName(a.DataType, a.CodeType);
    } catch (const std::exception &) {
    }
    lines << (kind.isEmpty() ? QStringLiteral("データ区分=%1").arg(category)
                             : QStringLiteral("データ区分=%1／%2").arg(category, kind));
    // A medical corporation is a corporation: its name is the company's name too.
    if (a.DataType == 1 || a.DataType == 3)
        lines << QStringLiteral("会社名=%1").arg(a.Shougou);
    else if (a.DataType == 2)
        lines << QStringLiteral("データ名=%1").arg(a.Shougou);
    // Year and period are listed for every data type, while the name line above appears for types
    // 1, 2 and 3 only.
    lines << QStringLiteral("会計年度=%1期").arg(a.Nendo);
    lines << QStringLiteral("会計期間=%1").arg(FormatWarekiPeriod(a.Kishu, a.Kimatu));
    return lines;
}

} // namespace steps
