// The rules of choosing a data set, without a window: real data-set folders with their
// databases and information files, a real system database, and the recording desktop
// for what the operator is told.

#include "datastore/DatastoreTestSupport.h"
#include "context/AppContext.h"
#include "datastore/DataInfomation.h"
#include "steps/DataSetChoice.h"

using namespace dstest;
using steps::ChoiceOutcome;
using steps::ChoicePurpose;
using steps::DataSetChoice;
using steps::FallBack;
using steps::FolderState;
using steps::SharedChoice;

namespace {

const QString kNoDataFile = QStringLiteral("このフォルダには財務データがありません。\r");
const QString kInUse = QStringLiteral("このデータは使用中のため処理が行えません。\r"
                                      "前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。");

// The folders of the cases.
enum class Folder { Free, InUse, Empty, NoPath };

// Sets up three real folders inside the base class's installation: 0001 holds a data set nobody
// uses, 0002 one that is marked in use, and 0003 no database at all. The tests take them directly
// or, in a table, through Folder and path().
class DataSetChoiceTest : public LocalInstallation {
protected:
    void SetUp() override
    {
        LocalInstallation::SetUp();
        ASSERT_TRUE(dm.Def.fnAccDefConnected());
        free = makeDataSet(QStringLiteral("0001"));
        inUse = makeDataSet(QStringLiteral("0002"));
        // The operator code comes to 100000020. Its part below 10000 is 20, the number the state
        // box is expected to show with the name.
        markStatus(dm, inUse, DataStatusInUse, 10000 * 10000 + 20, QStringLiteral("鈴木花子"));
        empty = dataFolder(QStringLiteral("0003"));
        // The folder itself has to exist, so that its cases meet a missing data file and not a
        // missing folder.
        QDir().mkpath(empty);
    }
    void TearDown() override
    {
        dm.Def.IBDatabaseDEF.detach();
        LocalInstallation::TearDown();
    }

    QString path(Folder f) const
    {
        switch (f) {
        case Folder::Free: return free;
        case Folder::InUse: return inUse;
        case Folder::Empty: return empty;
        // An ideographic space and an ordinary one: the string is not empty, so these cases also
        // require that a path of blanks counts as no path.
        case Folder::NoPath: return QStringLiteral("　 ");
        }
        return {};
    }
    // A row of a purely local data set: both paths name the same folder. Tests change single
    // fields of it, such as VerMajor from 10 to 9 for an old version.
    static TDataListRec row(const QString &folder)
    {
        TDataListRec r;
        r.Rec = 1;
        r.PasName = folder;
        r.LocalPath = folder;
        r.VerMajor = 10;
        return r;
    }
    // What the operator was told, each message by its text (or its first line).
    QStringList told() const
    {
        QStringList out;
        // Adds one entry per message even if it has neither text nor lines, because value(0) then
        // yields an empty string. Comparing the list therefore checks the number of messages too.
        for (const platform::Message &m : messages.shown)
            out << (m.text.isEmpty() ? m.lines.value(0) : m.text);
        return out;
    }

    // Created while the fixture is constructed, so it is there when SetUp uses it. This relies on
    // ctx belonging to the base class, which is constructed first.
    TDM &dm{ctx.createDataModule()};
    QString free, inUse, empty;
};

} // namespace

TEST_F(DataSetChoiceTest, TheFolderCheckAnswersByPurposeAndSaysWhyOnlyWhereThePurposeHasMessages)
{
    // told is the complete list expected, so an empty one demands silence. The two module rows on
    // InUse show what the flag changes: 0 gives Refused, 1 gives Damaged, and the message is the
    // same.
    const struct {
        ChoicePurpose purpose;
        Folder folder;
        int damagedFlag;
        FolderState state;
        QStringList told;
    } cases[] = {
        {ChoicePurpose::ForModule, Folder::Free, 0, FolderState::Usable, {}},
        {ChoicePurpose::ForModule, Folder::InUse, 0, FolderState::Refused, {kInUse}},
        {ChoicePurpose::ForModule, Folder::InUse, 1, FolderState::Damaged, {kInUse}},
        {ChoicePurpose::ForModule, Folder::Empty, 0, FolderState::Refused, {kNoDataFile}},
        {ChoicePurpose::ForModule, Folder::NoPath, 0, FolderState::InvalidPath, {}},
        {ChoicePurpose::Manage, Folder::Free, 0, FolderState::Usable, {}},
        // A destination is checked silently: an empty slot is what it looks for.
        {ChoicePurpose::Destination, Folder::Empty, 0, FolderState::NoData, {}},
        {ChoicePurpose::DestinationShort, Folder::Free, 0, FolderState::Usable, {}},
        {ChoicePurpose::Destination, Folder::InUse, 0, FolderState::Refused, {}},
        // The take-out slot skips the state check.
        {ChoicePurpose::TakeOutSlot, Folder::InUse, 0, FolderState::Usable, {}},
        {ChoicePurpose::TakeOutSlot, Folder::Empty, 0, FolderState::NoData, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "purpose " << int(c.purpose) << ", folder " << int(c.folder) << ", damaged flag "
                                        << c.damagedFlag);
        // The recorder and the settings outlive a row. Without this clearing and the assignment
        // below, one row's message and its damaged flag of 1 would reach the next.
        messages.shown.clear();
        ctx.settings().DataDamagedFlag = c.damagedFlag;
        DataSetChoice choice(ctx, c.purpose);
        EXPECT_EQ(choice.FolderCheck(path(c.folder)), c.state);
        EXPECT_EQ(told(), c.told);
    }
    // An empty path is an error wherever the purpose is not a processing module's.
    DataSetChoice manage(ctx, ChoicePurpose::Manage);
    EXPECT_THROW(manage.FolderCheck(path(Folder::NoPath)), std::runtime_error);
}

TEST_F(DataSetChoiceTest, TheStateBoxNamesTheFolderAndTheOperatorByTheirLoginNumber)
{
    DataSetChoice choice(ctx);
    // The braces begin with a list of states, here only the free one. The folder is in use, so the
    // box appears and the state found is returned.
    EXPECT_EQ(choice.StateCheck(inUse, {{DataStatusFree}, true, true, false}), DataStatusInUse);
    ASSERT_EQ(messages.shown.size(), 1u);
    const platform::Message &m = messages.shown.front();
    EXPECT_EQ(m.caption, QStringLiteral("選択データの状態"));
    EXPECT_EQ(m.lines, QStringList({QStringLiteral("【データフォルダ】"), QStringLiteral("　") + inUse, QString(),
                                    QStringLiteral("【オペレータ】"), QStringLiteral("　20"), QString(),
                                    QStringLiteral("【オペレータ名】"), QStringLiteral("　鈴木花子")}));
    // Without the data file: said and state 0, or silently free.
    EXPECT_EQ(choice.StateCheck(empty, {{DataStatusFree}, true, false, false}), DataStatusUnknown);
    EXPECT_EQ(choice.StateCheck(empty, {{DataStatusFree}, false, true, false}), DataStatusFree);
    // mid(1) skips the box of the first call. What is left must be a single message for both calls
    // on the empty folder together.
    EXPECT_EQ(told().mid(1), QStringList{kNoDataFile});
}

TEST_F(DataSetChoiceTest, ASelectionEndsWithTheChosenFoldersOrStaysWithTheReason)
{
    // The folder is the free one, so only the version and the update lock can stop this row. The
    // table expects that at start but not for a module.
    TDataListRec blocked = row(free);
    blocked.VerMajor = 9;
    blocked.VerMinor2 = 5;
    blocked.UpdateLock = 1;
    // Only the shared path is changed; LocalPath stays the empty folder. In the other rows both
    // paths are equal, so this one alone would reveal workingFolder and sharedPath being swapped.
    TDataListRec onShare = row(empty);
    onShare.NetDrive = 1;
    onShare.PasName = QStringLiteral("/share/sv0001");
    const struct {
        const char *what;
        ChoicePurpose purpose;
        TDataListRec row;
        bool automatic;
        ChoiceOutcome outcome;
        QString told;
    } cases[] = {
        {"a free data set", ChoicePurpose::ForModule, row(free), false, ChoiceOutcome::Chosen, {}},
        {"a data set in use", ChoicePurpose::ForModule, row(inUse), false, ChoiceOutcome::Stay, kInUse},
        {"updating forbidden for an old version, at start", ChoicePurpose::AtStart, blocked, false, ChoiceOutcome::Stay,
         QStringLiteral("このデータは、「データの更新」処理を行うことが禁止されています。")},
        {"updating forbidden for an old version, for a module", ChoicePurpose::ForModule, blocked, false,
         ChoiceOutcome::Chosen, {}},
        {"an empty slot as destination", ChoicePurpose::Destination, row(empty), false, ChoiceOutcome::Destination, {}},
        {"a slot with data as destination", ChoicePurpose::Destination, row(free), false, ChoiceOutcome::Stay,
         QStringLiteral("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。")},
        {"the current data set as destination", ChoicePurpose::Destination, row(inUse), false, ChoiceOutcome::Stay,
         QStringLiteral("このデータは現在選択中のデータです。\r他の場所を選んで下さい。")},
        {"a shared data set not fetched", ChoicePurpose::ForModule, onShare, false, ChoiceOutcome::Stay,
         QStringLiteral("このデータは共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。")},
        {"a shared data set for the automatic fetch", ChoicePurpose::ForModule, onShare, true, ChoiceOutcome::Chosen, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        // Makes the in-use folder the current data set. The table therefore expects two different
        // refusals for it: in use for a module, currently selected for a destination.
        ctx.settings().DataPath = inUse;
        ctx.settings().SharedAutoStore = c.automatic;
        DataSetChoice choice(ctx, c.purpose);
        // False only for the shared row without the automatic fetch, !(true && true); with it,
        // !(true && false) is true. The in-use row is choosable as well, and it is Select that
        // refuses it.
        EXPECT_EQ(choice.Choosable(c.row), !(c.row.NetDrive == 1 && !c.automatic));
        const steps::ChoiceResult result = choice.Select(c.row);
        EXPECT_EQ(result.outcome, c.outcome);
        // A non-empty told is compared as the beginning of the message, which may go on after it,
        // but there must be exactly one message.
        if (c.told.isEmpty())
            EXPECT_TRUE(told().isEmpty()) << told().join(u'|').toStdString();
        else
            EXPECT_TRUE(told().size() == 1 && told().front().startsWith(c.told)) << told().join(u'|').toStdString();
        EXPECT_FALSE(result.foundDamaged);
        if (c.outcome != ChoiceOutcome::Stay) {
            EXPECT_EQ(result.workingFolder, c.row.LocalPath);
            EXPECT_EQ(result.sharedPath, c.row.PasName);
        }
    }
}

TEST_F(DataSetChoiceTest, ACancelledRunKeepsThePreviousDataSetOnlyWhileItIsThere)
{
    DataSetChoice choice(ctx);
    EXPECT_EQ(choice.FallBackTo(free + u'/'), FallBack::Previous);
    EXPECT_EQ(choice.FallBackTo(QString()), FallBack::Dropped);
    EXPECT_EQ(choice.FallBackTo(inUse), FallBack::Dropped);
    // One message after three calls: neither the usable folder nor the empty path said anything.
    EXPECT_TRUE(messages.shown.size() == 1 && told().front() == kInUse) << told().join(u'|').toStdString();
    messages.shown.clear();
    // SetUp made this folder and it is still there; lacking the data file is enough to count as
    // deleted.
    EXPECT_EQ(choice.FallBackTo(empty), FallBack::Deleted);
    EXPECT_EQ(told(), QStringList{QStringLiteral("前回、選択したデータは削除されています。\r")});
}

TEST_F(DataSetChoiceTest, TheSharedSelectionRefusesAnAreaFilledElsewhereAGoneFolderAndABrokenMember)
{
    // The table uses this entry twice, and only the share state differs: fetched gives
    // AreaBeingFilled, shared gives Chosen.
    TDataSentakuRec area;
    area.Data = row(empty);
    area.Data.EntText = kEmptySlotName;
    TDataSentakuRec gone;
    gone.Data = row(tmp.filePath(QStringLiteral("share/sv0009")));
    // The parent's folder is the free data set, which the plain entry shows to be choosable. The
    // refusal must therefore come from the child added below, whose status is 1.
    TDataSentakuRec combined;
    combined.Data = row(free);
    combined.Data.Gassan = GassanCombined;
    TDataListRec child = row(free + QStringLiteral("/b01"));
    child.Gassan = GassanChild;
    child.DataStatus = 1;
    combined.Children.append(child);
    TDataSentakuRec plain;
    plain.Data = row(free);
    const struct {
        const char *what;
        TDataSentakuRec entry;
        int shareState;
        SharedChoice answer;
    } cases[] = {
        {"an empty area fetched elsewhere", area, ShareStatusFetched, SharedChoice::AreaBeingFilled},
        {"an empty area at rest", area, ShareStatusShared, SharedChoice::Chosen},
        {"a folder that is gone", gone, ShareStatusShared, SharedChoice::FolderGone},
        {"a combined data set with a broken member", combined, ShareStatusShared, SharedChoice::BrokenMember},
        {"a data set at rest", plain, ShareStatusShared, SharedChoice::Chosen},
    };
    DataSetChoice choice(ctx);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        EXPECT_EQ(choice.SelectShared(c.entry, c.shareState), c.answer);
        EXPECT_EQ(messages.shown.size(), c.answer == SharedChoice::Chosen ? 0u : 1u);
    }
}
