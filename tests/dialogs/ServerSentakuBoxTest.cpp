// The shared data selection on a real system database, real shared folders and real
// company data sets; the dialog's own controls and keys are driven as an operator
// would, its boxes answered by the recording desktop.

#include "dialogs/DialogControls.h"
#include "SharedDataTestSupport.h"
#include "context/AppContext.h"
#include "dialogs/ConsentBox.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "dialogs/ServerSentakuBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>

using namespace dstest;
using sharedtest::Description;
using sharedtest::SharedFolder;

namespace {

// Fixture that drives the selection dialog against a temporary installation. run() builds a box on
// drive S, lets a lambda press keys and click buttons in it, then copies the selection into
// members, because the box is gone before the assertions are reached. The static helpers turn the
// grid and the key row into string lists, so a test compares whole columns at once. Each run makes
// a new box over the same system database and folders, so changes left by one run are the starting
// point of the next. SharedCopy builds on this for the F2 and F5 tests.
class ServerSentakuBoxTest : public LocalInstallation {
protected:
    void SetUp() override
    {
        LocalInstallation::SetUp();
        ctx.settings().DataRootFolder = tmp.path();
        ctx.settings().DataListCnt = 120;
        share.install(ctx.settings(), tmp.path());
        // A fatal failure inside SetUp makes GoogleTest skip the test body, so no test runs
        // without its system database connection.
        ASSERT_TRUE(dm.Def.fnAccDefConnected());
    }
    void TearDown() override
    {
        // Objects released with deleteLater wait for an event loop, which no longer runs here. A
        // null receiver delivers the pending deletions for all objects, so they are destroyed
        // before the database is detached.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Detached before the base class tears down, so the connection is not left open while the
        // installation is being dismantled.
        dm.Def.IBDatabaseDEF.detach();
        LocalInstallation::TearDown();
    }

    // Runs the dialog on drive S; act drives the shown dialog and returns its result.
    int run(const std::function<int(TServerSentakuBox &)> &act)
    {
        // The box lives only inside this function, so anything a test needs later must be copied
        // out by act or by the lines after Execute.
        TServerSentakuBox box(ctx);
        box.setDrive(QStringLiteral("S"));
        // The hook has to be in place before Execute, which does not return until the dialog is
        // over. Capturing act by reference is sound because the hook runs within this call. act
        // may itself register a hook for a box that opens on top of this one.
        messages.setNextDialog([&](QObject &dialog) {
            // The dynamic_cast throws if the object is no dialog at all, but the static_cast to
            // the concrete class is unchecked. A hook must therefore be registered directly before
            // the dialog it is written for.
            auto &b = static_cast<TServerSentakuBox &>(dynamic_cast<QDialog &>(dialog));
            b.show();
            return act(b);
        });
        const int result = box.Execute();
        selectedFolder = box.SelectedSharedFolder();
        selectedName = box.SelectedSharedName();
        return result;
    }

    // Cell texts in row order, so an index in the result is also a grid row. Every cell of the
    // column must hold an item, since item() returns null for an unset cell.
    static QStringList column(const TServerSentakuBox &box, int c)
    {
        QStringList out;
        for (int r = 0; r < grid(box)->rowCount(); ++r)
            out << grid(box)->item(r, c)->text();
        return out;
    }
    // Expects the folder as the list displays it, so callers pass the result of shown() and not a
    // full path. It returns void because ASSERT_GE needs that. On a missing folder only this
    // helper returns: the caller carries on with the previous current row, and the test is marked
    // failed.
    static void select(TServerSentakuBox &box, const QString &folder)
    {
        // indexOf gives -1 for an absent folder, which the next check catches before it could be
        // used as a row.
        const int row = column(box, TServerSentakuBox::ColFolder).indexOf(folder);
        ASSERT_GE(row, 0) << folder.toStdString();
        grid(box)->setCurrentCell(row, TServerSentakuBox::ColCode);
    }
    // The folder as the list shows it (the data root as "~").
    QString shown(const QString &name) const { return share.folder(name).replace(tmp.path(), QStringLiteral("~")); }

    // Captions in key row order, so the dialog's F2, F4 and F12 constants index the result
    // directly.
    static QStringList keys(const TServerSentakuBox &box)
    {
        QStringList out;
        for (const QPushButton *k : keyRow(box))
            out << k->text();
        return out;
    }

    // Initialised from ctx, a base class member and so already constructed. The reference is valid
    // before SetUp begins.
    TDM &dm{ctx.createDataModule()};
    SharedFolder share;
    // Filled by run() after each dialog, whether or not anything was selected.
    QString selectedFolder, selectedName;
};

} // namespace

TEST_F(ServerSentakuBoxTest, WithoutADriveThatHoldsTheSharedFolderTheListSaysSoAndF4IsBare)
{
    // S maps a directory without the shared folder; T maps nothing that exists.
    QDir(share.root).removeRecursively();
    SharedFolder::mapDrive(ctx.settings(), QStringLiteral("T"), tmp.filePath(QStringLiteral("nowhere")));
    QString driveText, hint;
    QStringList captions;
    const int result = run([&](TServerSentakuBox &box) {
        driveText = ui<QComboBox>(box, "cmbDrive")->currentText();
        captions = keys(box);
        grid(box)->setFocus();
        hint = ui<QPlainTextEdit>(box, "HintArea")->toPlainText();
        ui<QPushButton>(box, "btnMount")->click();
        // With its caption bare, F4 must do nothing. The check at the end that no InputBox ran
        // covers this key press.
        QTest::keyClick(grid(box), Qt::Key_F4);
        QTest::keyClick(grid(box), Qt::Key_Escape);
        return box.result();
    });
    // Leaving with Escape gives 2, while an accepted selection gives 1 in the selection test
    // below.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(driveText, QStringLiteral("[KYOYU]が見つかりません"));
    // value() returns an empty string for an index out of range, so a missing key fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(captions.value(TServerSentakuBox::F4), QStringLiteral("F4:"));
    EXPECT_EQ(captions.value(TServerSentakuBox::F12), QStringLiteral("F12:"));
    EXPECT_EQ(hint, QStringLiteral("[共有割当]ボタンよりネットワーク上の共有フォルダをドライブに割り当てて下さい。"));
    // The mapping of a network drive is the system's: the operator is told so.
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("ネットワークドライブの割り当てAPIの呼び出しに失敗しました。\rOSの機能からネットワークドライブの割り当てを行って下さい。"));
    EXPECT_TRUE(messages.dialogsRun.filter(QStringLiteral("InputBox")).isEmpty());
}

// The four folders cover a normal data set, a bare directory, a fetched data set and a broken one.
// Rows come out in folder name order, so sv0003 is row 2 and sv0004 is row 3 in the checks below.
TEST_F(ServerSentakuBoxTest, AnEmptyListIsRebuiltFromTheFoldersWithTheirDescriptions)
{
    share.addDataSet(dm, QStringLiteral("sv0001"), {.shougou = QStringLiteral("株式会社トルメア商事")});
    QDir().mkpath(share.folder(QStringLiteral("sv0002")));
    share.addDataSet(dm, QStringLiteral("sv0003"),
                     {.shougou = QStringLiteral("山田商店"),
                      .kishu = QStringLiteral("2024/01/01"),
                      .kimatu = QStringLiteral("2024/12/31"),
                      .shareStatus = ShareStatusFetched});
    share.addDataSet(dm, QStringLiteral("sv0004"), {.shougou = QStringLiteral("壊れた商事"), .status = DataStatusBroken});

    QStringList names, periods, states;
    bool iconOnFetched = false;
    QColor brokenBackground;
    run([&](TServerSentakuBox &box) {
        names = column(box, TServerSentakuBox::ColName);
        periods = column(box, TServerSentakuBox::ColPeriod);
        states = column(box, TServerSentakuBox::ColShareState);
        iconOnFetched = !grid(box)->item(2, TServerSentakuBox::ColShared)->icon().isNull();
        brokenBackground = grid(box)->item(3, TServerSentakuBox::ColName)->background().color();
        QTest::keyClick(grid(box), Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(names, QStringList({QStringLiteral("株式会社トルメア商事"), QStringLiteral("空き領域"), QStringLiteral("山田商店"),
                                  QStringLiteral("壊れた商事")}));
    // The bare directory sv0002 has neither a start nor an end date, so only the separator is
    // left.
    EXPECT_EQ(periods.value(1), QStringLiteral("～"));
    EXPECT_EQ(periods.value(2), QStringLiteral("2024/01/01 ～ 2024/12/31"));
    // Only sv0003 was described as fetched, and it alone shows 2; the bare directory shows 1 like
    // the ordinary data sets.
    EXPECT_EQ(states, QStringList({"1", "1", "2", "1"}));
    EXPECT_TRUE(iconOnFetched);
    EXPECT_EQ(brokenBackground, QColor(Qt::red));
    // The rebuild stored the shared folder's catalogue: the next run lists it without one.
    fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
    // One catalogue row for each folder, the bare directory included, which makes 4.
    const auto row = queryRow(db, QStringLiteral("SELECT COUNT(*) FROM SERVERDATALIST WHERE DRIVELETTER='S'"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->at(0).toInt(), 4);
}

TEST_F(ServerSentakuBoxTest, SelectionRefusesAnAreaBeingFilledElsewhereAndAFolderThatIsGone)
{
    share.addDataSet(dm, QStringLiteral("sv0001"), {.shougou = QStringLiteral("株式会社トルメア商事")});
    // The path is kept so that the folder can be deleted while the dialog is open.
    const QString gone = share.addDataSet(dm, QStringLiteral("sv0002"), {.shougou = QStringLiteral("消えた商事")});
    // An area that another computer fetched to create a data set in it.
    const QString filling = share.folder(QStringLiteral("sv0003"));
    QDir().mkpath(filling);
    // Described as fetched but given no data set, unlike the fetched sv0003 of the previous test,
    // which has one.
    SharedFolder::describe(dm, filling, {.shareStatus = ShareStatusFetched});

    bool stayedAfterRefusals = false;
    const int result = run([&](TServerSentakuBox &box) {
        select(box, shown(QStringLiteral("sv0003")));
        QTest::keyClick(grid(box), Qt::Key_Return);
        // Deleted after the list was built: the row is still there to be selected, but the folder
        // behind it is not.
        QDir(gone).removeRecursively();
        select(box, shown(QStringLiteral("sv0002")));
        QTest::keyClick(grid(box), Qt::Key_F12);
        // Read after both refusals and before the double click, which succeeds and ends the
        // dialog.
        stayedAfterRefusals = box.isVisible();
        select(box, shown(QStringLiteral("sv0001")));
        // The three attempts use the three ways to select: Return, F12 and a double click. The
        // signal is emitted directly, with the row that select() made current.
        emit grid(box)->cellDoubleClicked(grid(box)->currentRow(), TServerSentakuBox::ColCode);
        return box.result();
    });
    EXPECT_TRUE(stayedAfterRefusals);
    ASSERT_EQ(messages.shown.size(), 2u) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(messages.shown[0].lines,
              QStringList({QStringLiteral("この領域は、現在データが作成されている可能性があるため選択できません。")}));
    EXPECT_EQ(messages.shown[1].lines.value(1),
              QStringLiteral("共有サーバーが起動している場合は [更新]ボタンを押しデータリストの再作成を行って下さい。"));
    EXPECT_EQ(result, 1);
    // The dialog hands back the full path, not the shortened form with "~" that its list shows.
    EXPECT_EQ(selectedFolder, share.folder(QStringLiteral("sv0001")));
    EXPECT_EQ(selectedName, QStringLiteral("株式会社トルメア商事"));
}

TEST_F(ServerSentakuBoxTest, F4AddsAFolderAsANewAreaAndRefusesNamesThatLeaveTheSharedFolder)
{
    share.addDataSet(dm, QStringLiteral("sv0001"), {.shougou = QStringLiteral("株式会社トルメア商事")});
    QDir().mkpath(share.folder(QStringLiteral("taken")));
    QString preset;
    int maxLength = 0;
    QString current;
    // Prepares the reply to one input box, so it is called again before each F4. The name is
    // captured by value because the hook runs after this lambda has returned; the other variables
    // outlive the run and are captured by reference.
    const auto answer = [&](const QString &name) {
        messages.setNextDialog([&, name](QObject &dialog) {
            auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("txtInput"));
            // Read before the text is replaced, so this is the dialog's own proposal. Each box
            // overwrites it, and the assertions see the third one.
            preset = edit->text();
            maxLength = edit->maxLength();
            edit->setText(name);
            return int(QDialog::Accepted);
        });
    };
    run([&](TServerSentakuBox &box) {
        // One name climbs out of the shared folder, one already exists, and one is valid apart
        // from its blanks and capitals. "../Outside" is exactly 10 characters long, so the limit
        // of 10 does not cut it before the dialog judges it.
        for (const char *name : {"../Outside", "taken", " SV0002 "}) {
            answer(QString::fromLatin1(name));
            QTest::keyClick(grid(box), Qt::Key_F4);
        }
        // After the last F4 the new area is the current row, so its name and folder can be read
        // without searching.
        current = grid(box)->item(grid(box)->currentRow(), TServerSentakuBox::ColName)->text() + u'|'
            + grid(box)->item(grid(box)->currentRow(), TServerSentakuBox::ColFolder)->text();
        QTest::keyClick(grid(box), Qt::Key_Escape);
        return box.result();
    });
    // With sv0001 present the proposal is the next number, sv0002. The two refused names did not
    // use it up.
    EXPECT_EQ(preset, QStringLiteral("sv0002"));
    EXPECT_EQ(maxLength, 10);
    // Two messages for three names: the third is accepted silently. The first message shows
    // "outside" in small letters, so the entry is lower-cased before it is checked.
    EXPECT_EQ(messages.texts(),
              QStringList({QStringLiteral("\"%1\"の作成に失敗しました。").arg(share.folder(QStringLiteral("../outside"))),
                           QStringLiteral("\"%1\"は既に存在します。").arg(share.folder(QStringLiteral("taken")))}));
    EXPECT_FALSE(QFileInfo::exists(share.drive + QStringLiteral("/outside")));
    EXPECT_TRUE(QFileInfo(share.folder(QStringLiteral("sv0002"))).isDir());
    // " SV0002 " ended up as sv0002, trimmed and lower-cased.
    EXPECT_EQ(current, QStringLiteral("新しい領域|") + shown(QStringLiteral("sv0002")));
}

TEST_F(ServerSentakuBoxTest, UpdateSharedRowWritesTheNameAndUpdateLockToTheSharedSide)
{
    const QString folder = share.addDataSet(dm, QStringLiteral("sv0001"), {.shougou = QStringLiteral("株式会社トルメア商事")});
    // The box is neither shown nor given a drive here; the folder reaches it through the row's
    // PasName.
    TServerSentakuBox box(ctx);
    TDataListRec row;
    row.Rec = 5;
    row.GroupId = 10000;
    row.NetDrive = 1;
    row.PasName = folder;
    // Deliberately different from Shougou, so the checks can tell which of the two names was
    // written.
    row.EntText = QStringLiteral("トルメア（本店）");
    row.Shougou = QStringLiteral("株式会社トルメア商事");
    row.Kishu = QDate(2024, 4, 1);
    row.Kimatu = QDate(2025, 3, 31);
    row.UpdateLock = 1;
    ASSERT_TRUE(box.UpdateSharedRow(row)) << messages.texts().join(u'|').toStdString();
    const platform::ProfileFile ini(folder + QStringLiteral("/tmacc.ini"));
    EXPECT_EQ(ini.readString(u"DATAINFO", u"DATALISTNAME"), QStringLiteral("トルメア（本店）"));
    // The default of -1 keeps a missing key apart from a stored 0.
    EXPECT_EQ(ini.readInteger(u"DATASTS", u"UPDATE_LOCK", -1), 1);
    fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
    // The name must also reach the catalogue in the system database, not just the data set's own
    // ini file.
    const auto mirror = queryRow(db, QStringLiteral("SELECT ENTTEXT FROM SERVERDATALIST WHERE DRIVELETTER='S'"));
    ASSERT_TRUE(mirror);
    EXPECT_EQ(mirror->at(0).toString(), QStringLiteral("トルメア（本店）"));
    // The sharing state is written only when it changes.
    EXPECT_EQ(box.SharedState(folder), ShareStatusShared);
    EXPECT_TRUE(box.SetSharedState(folder, ShareStatusFetched));
    // The same state a second time returns false, which here means nothing to write; the state
    // read afterwards is unchanged.
    EXPECT_FALSE(box.SetSharedState(folder, ShareStatusFetched));
    EXPECT_EQ(box.SharedState(folder), ShareStatusFetched);
}

// ---------------------------------------------------------------------------------
// F2: copying one shared data set over another, F5: deleting one

namespace {

// Adds a source data set, sv0001, with 1200 entries and an extra file that shows whether a copy
// took place. copy() presses F2 twice, and answerConsent() prepares the reply to the consent box
// that a paste or a deletion may open, so it must be called before the key press.
class SharedCopy : public ServerSentakuBoxTest {
protected:
    void SetUp() override
    {
        // The base comes first because addDataSet needs the installed share and the connected data
        // module.
        ServerSentakuBoxTest::SetUp();
        source = share.addDataSet(dm, QStringLiteral("sv0001"),
                                  {.shougou = QStringLiteral("株式会社トルメア商事"), .totalSiwake = 1200});
        // A file of the data set besides the database: every file goes with the copy.
        QFile memo(source + QStringLiteral("/memo.txt"));
        EXPECT_TRUE(memo.open(QIODevice::WriteOnly));
        // The text may still be buffered here; it reaches the disk when memo goes out of scope and
        // closes the file.
        memo.write("source");
    }

    // F2 on the row of from, then F2 on the row of to.
    void copy(TServerSentakuBox &box, const QString &from, const QString &to)
    {
        select(box, shown(from));
        QTest::keyClick(grid(box), Qt::Key_F2);
        select(box, shown(to));
        // The same key marks and pastes: with a copy pending, F2 on another row pastes, and on the
        // source row it ends the copy.
        QTest::keyClick(grid(box), Qt::Key_F2);
    }
    // The next consent box is answered: its lines are kept; consent ticks it first.
    void answerConsent(bool consent)
    {
        // consent is captured by value because the hook runs after this function has returned. The
        // caption and lines go into the fixture, where a later box overwrites them.
        messages.setNextDialog([this, consent](QObject &dialog) {
            auto &box = static_cast<TConsentBox &>(dynamic_cast<QDialog &>(dialog));
            // Window title, text and check box label are joined with "|", so a single comparison
            // covers all three.
            consentCaption = box.windowTitle() + u'|' + box.text() + u'|' + ui<QCheckBox>(box, "cboxConsent")->text();
            consentLines = box.lines();
            if (consent)
                ui<QCheckBox>(box, "cboxConsent")->click();
            (consent ? ui<QPushButton>(box, "btnOK") : ui<QPushButton>(box, "btnCancel"))->click();
            return box.result();
        });
    }
    static QString listName(const QString &folder)
    {
        return platform::ProfileFile(folder + QStringLiteral("/tmacc.ini")).readString(u"DATAINFO", u"DATALISTNAME");
    }

    QString source;
    QString consentCaption;
    QStringList consentLines;
};

} // namespace

TEST_F(SharedCopy, PastingOntoAnotherCompanyListsTheDifferencesAndCopiesOnlyAfterConsent)
{
    // Different company and 1500 entries against the source's 1200, so the comparison has two
    // differences to report.
    const QString target = share.addDataSet(dm, QStringLiteral("sv0002"),
                                            {.shougou = QStringLiteral("有限会社別会社"), .totalSiwake = 1500});
    int statusWhileMarked = 0;
    QString pasteKey, currentName;
    run([&](TServerSentakuBox &box) {
        select(box, shown(QStringLiteral("sv0001")));
        QTest::keyClick(grid(box), Qt::Key_F2);
        // Marking alone already changes the status stored with the source, before any destination
        // is chosen.
        statusWhileMarked = SharedFolder::status(source);
        pasteKey = keyRow(box)[TServerSentakuBox::F2]->text();
        select(box, shown(QStringLiteral("sv0002")));
        answerConsent(false);
        QTest::keyClick(grid(box), Qt::Key_F2);
        // Declining ends the copy as well as the paste. The second round therefore has to mark the
        // source again, which is why it goes through copy().
        EXPECT_FALSE(box.copyPending());
        // Only the source was given memo.txt, so its presence in the target proves that files were
        // copied.
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/memo.txt")));

        answerConsent(true);
        copy(box, QStringLiteral("sv0001"), QStringLiteral("sv0002"));
        currentName = grid(box)->item(grid(box)->currentRow(), TServerSentakuBox::ColName)->text();
        QTest::keyClick(grid(box), Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(statusWhileMarked, DataStatusCopying);
    EXPECT_EQ(pasteKey, QStringLiteral("F2:貼り付け"));
    // One box for each paste attempt, the declined one included.
    EXPECT_EQ(messages.dialogsRun.count(QStringLiteral("ConsentBox")), 2);
    EXPECT_EQ(consentCaption, QStringLiteral("データ照合チェックの結果|以下の項目に違いが検出されました。|データ貼り付け処理の続行に同意します。"));
    // Each difference is a heading, the source value, the target value and an empty line. The
    // entry count is listed because pasting would lower it from 1,500 to 1,200.
    EXPECT_EQ(consentLines, QStringList({QStringLiteral("会社名に違いがありました。"), QStringLiteral("　【貼り付け元】：株式会社トルメア商事"),
                                         QStringLiteral("　【貼り付け先】：有限会社別会社"), QString(),
                                         QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"),
                                         QStringLiteral("　【貼り付け元】：1,200 件"), QStringLiteral("　【貼り付け先】：1,500 件"),
                                         QString()}));
    // The copy carries every file and the source's names under its own list name.
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/memo.txt")));
    // The target is listed under the source's company name with "～コピー" appended, which keeps the
    // two rows apart in the list.
    EXPECT_EQ(listName(target), QStringLiteral("株式会社トルメア商事～コピー"));
    EXPECT_EQ(currentName, QStringLiteral("株式会社トルメア商事～コピー"));
    // The copy mark must be lifted from both sides, or the data sets would stay blocked after the
    // paste.
    EXPECT_EQ(SharedFolder::status(source), DataStatusFree);
    EXPECT_EQ(SharedFolder::status(target), DataStatusFree);
    EXPECT_EQ(SharedFolder::infoValue(target, u"SHARE_STATUS"), ShareStatusShared);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

TEST_F(SharedCopy, PastingOntoAnEmptyAreaCopiesWithoutAComparison)
{
    const QString target = share.folder(QStringLiteral("sv0002"));
    QDir().mkpath(target);
    run([&](TServerSentakuBox &box) {
        copy(box, QStringLiteral("sv0001"), QStringLiteral("sv0002"));
        QTest::keyClick(grid(box), Qt::Key_Escape);
        return box.result();
    });
    // The selection dialog is the only one that ran: an area without a data set offers nothing to
    // compare, so no consent is asked.
    EXPECT_EQ(messages.dialogsRun, QStringList({QStringLiteral("ServerSentakuBox")}));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/tmacc.fdb")).isFile());
    EXPECT_EQ(listName(target), QStringLiteral("株式会社トルメア商事～コピー"));
    EXPECT_EQ(SharedFolder::status(source), DataStatusFree);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

TEST_F(SharedCopy, ACopyAbandonedOrRefusedLeavesTheSourceFree)
{
    const QString busy = share.addDataSet(dm, QStringLiteral("sv0002"),
                                          {.shougou = QStringLiteral("使用中商事"), .status = DataStatusInUse});
    const QString inUse = QStringLiteral("このデータは使用中のため処理が行えません。\r"
                                         "前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。");
    // Each case leaves its copy unfinished in a different way. said holds the messages expected
    // from that case alone.
    const struct {
        const char *how;
        std::function<void(TServerSentakuBox &)> act;
        QStringList said;
    } cases[] = {
        {"F2 again on the source", [&](TServerSentakuBox &box) { copy(box, QStringLiteral("sv0001"), QStringLiteral("sv0001")); }, {}},
        {"a destination in use", [&](TServerSentakuBox &box) { copy(box, QStringLiteral("sv0001"), QStringLiteral("sv0002")); },
         {inUse}},
        {"ESC",
         [&](TServerSentakuBox &box) {
             select(box, shown(QStringLiteral("sv0001")));
             QTest::keyClick(grid(box), Qt::Key_F2);
             QTest::keyClick(grid(box), Qt::Key_Escape);
         },
         {}},
    };
    // All cases share one source, so each must release it or the next could not mark it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // Earlier messages are dropped so that the comparison with said sees this run only.
        messages.shown.clear();
        // Both start at the opposite of the expected value, so the checks fail if the hook never
        // runs.
        bool pending = true, open = false;
        run([&](TServerSentakuBox &box) {
            c.act(box);
            pending = box.copyPending();
            open = box.isVisible();
            // With no copy pending any more, this Escape closes the dialog.
            QTest::keyClick(grid(box), Qt::Key_Escape);
            return box.result();
        });
        EXPECT_FALSE(pending);
        EXPECT_TRUE(open); // ESC first ends the copy, not the dialog
        EXPECT_EQ(SharedFolder::status(source), DataStatusFree);
        EXPECT_FALSE(QFileInfo::exists(busy + QStringLiteral("/memo.txt")));
        EXPECT_EQ(messages.texts(), c.said);
    }
}

TEST_F(SharedCopy, F5DeletesTheDataSetAfterConsentAndLeavesAnEmptyArea)
{
    QStringList names;
    run([&](TServerSentakuBox &box) {
        select(box, shown(QStringLiteral("sv0001")));
        // Declined first: the data set must survive, as the second box still has to name its
        // company.
        answerConsent(false);
        QTest::keyClick(grid(box), Qt::Key_F5);
        answerConsent(true);
        QTest::keyClick(grid(box), Qt::Key_F5);
        // Read while the dialog is still open, so it shows the list as the deletion left it,
        // without a new run.
        names = column(box, TServerSentakuBox::ColName);
        QTest::keyClick(grid(box), Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(consentCaption, QStringLiteral("データの削除|選択中のデータを削除します。|データの削除に同意します"));
    EXPECT_EQ(consentLines.value(1), QStringLiteral("　株式会社トルメア商事"));
    // The directory itself stays while its contents go, memo.txt included. This is what turns the
    // row into a free area instead of removing it.
    EXPECT_TRUE(QFileInfo(source).isDir());
    EXPECT_TRUE(QDir(source).isEmpty());
    EXPECT_EQ(names, QStringList({QStringLiteral("空き領域")}));
}

TEST_F(ServerSentakuBoxTest, InformationShowsASharedDataSetReadOnlyAndItsRebuildClearsTheBrokenMark)
{
    ctx.settings().TempFolder = tmp.filePath(QStringLiteral("temp"));
    // Created before the dialog runs, because the rebuild puts its working copy there.
    QDir().mkpath(ctx.settings().TempFolder);
    const QString folder =
        share.addDataSet(dm, QStringLiteral("sv0001"), {.shougou = QStringLiteral("壊れた商事"), .status = DataStatusBroken});
    // Each flag starts at the value that would fail its check, so a detail box that never opened
    // cannot pass.
    bool readOnly = false, okShown = true;
    QString f7;
    QColor before, after;
    run([&](TServerSentakuBox &box) {
        select(box, shown(QStringLiteral("sv0001")));
        before = grid(box)->item(grid(box)->currentRow(), TServerSentakuBox::ColName)->background().color();
        // Registered inside the outer hook and before the button click, since the click opens the
        // detail box and returns only once it is closed.
        messages.setNextDialog([&](QObject &dialog) {
            auto &detail = static_cast<TDataSyosaiInfoBox &>(dynamic_cast<QDialog &>(dialog));
            detail.show();
            readOnly = ui<QLineEdit>(detail, "txtListName")->isReadOnly() && !ui<QCheckBox>(detail, "chkUpdateLock")->isEnabled();
            // A child widget counts as visible only when its window is shown. Without the show()
            // above, this would be false even for a button the dialog does offer.
            okShown = ui<QPushButton>(detail, "btnOK")->isVisible();
            f7 = keyRow(detail)[TDataSyosaiInfoBox::F7]->text();
            // Queued before F7 because the question is asked while the key press is being handled.
            messages.answers.push_back(platform::MessageResult::Ok); // "データの再構築を行いますか？"
            QTest::keyClick(&detail, Qt::Key_F7);
            detail.reject(); // a rebuild counts whichever button closes the dialog
            return detail.result();
        });
        ui<QPushButton>(box, "btnDataInfo")->click();
        // Read after the detail box has closed and in the same run, so the list must have
        // refreshed the row by itself.
        after = grid(box)->item(grid(box)->currentRow(), TServerSentakuBox::ColName)->background().color();
        QTest::keyClick(grid(box), Qt::Key_Escape);
        return box.result();
    });
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(okShown);
    EXPECT_EQ(f7, QStringLiteral("F7:再構築"));
    // contains() is used because the rebuild's question may be recorded along with its result.
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("データの再構築は適正に行われました。")))
        << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(before, QColor(Qt::red));
    // Only the red mark is ruled out; the test does not fix the colour of a normal row.
    EXPECT_NE(after, QColor(Qt::red));
    EXPECT_EQ(SharedFolder::status(folder), DataStatusFree);
    // The working copy in TempFolder is gone; the shared folder holds its database only.
    EXPECT_FALSE(QFile::exists(ctx.settings().TempFolder + QStringLiteral("/tmacc.fdb")));
}
