// The data place dialog on a real system database reached through the loopback server
// (the ctest fixture fbserver), whose file routines create and test the places'
// folders; and the data selection dialog in SERVER mode with its place combo box and
// "設定". The desktop answers the modal runs and input boxes by driving the dialogs'
// own controls.

#include "dialogs/DialogControls.h"
#include "datastore/DatastoreTestSupport.h"
#include "context/AppContext.h"
#include "datastore/ModuleRegistry.h"
#include "dialogs/DataPlaceBox.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/ProgramModules.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace dstest;

namespace {

using Params = std::vector<std::pair<QString, fb::ParamValue>>;

// This text and the next are two lines of a single box, so the refusal is compared as a list of
// lines.
const QString kHoldsData1 = QStringLiteral("このフォルダ配下には会計データが存在しているため削除することが出来ません。");
const QString kHoldsData2 = QStringLiteral("どうしても削除を行いたい場合は、配下の会計データをすべて削除してから処理して下さい。");
const QString kNoName = QStringLiteral("名称が入力されていません。");
const QString kFolderThere = QStringLiteral("既にデータサーバーにフォルダが作成されています。");
const QString kNotCreated = QStringLiteral("データサーバーへフォルダの作成が失敗しました。");

// Two connections reach the same system database: the data module's, used by the dialogs, and db,
// which belongs to the test and reads what was really stored. Modal dialogs are answered by
// handlers queued in messages, so a handler has to be queued before the key or click that opens
// its dialog; the handler's return value serves as the result of the run.
class DataPlaceBoxTest : public ServerInstallation {
protected:
    void SetUp() override
    {
        ServerInstallation::SetUp();
        // A fatal failure inside the base SetUp only leaves that function, so it has to be checked
        // here before the server is used.
        if (HasFatalFailure())
            return;
        // Must come before launchSelection, which starts the data selection by its module name.
        RegisterProgramModules(ctx);
        TSystemDef &sd = ctx.settings();
        useServer(sd, work->file(QStringLiteral("DATA")));
        sd.GroupId = 10000;
        sd.OperatorCode = 10000 * 10000 + 1;
        sd.JobLevel = 9;
        // The number of catalogue slots a newly named place receives; the tests compare row counts
        // with this setting instead of a literal 6.
        sd.DataListCnt = 6;
        // The same file name as the copy made below, which db opens through the server.
        sd.DataDefFile = QStringLiteral("tmaccdef.fdb");
        sd.DataFile = QStringLiteral("tmacc.fdb");
        QDir().mkpath(sd.SystemDataFolder);
        // The file is put in place before the server opens it, and never opened embedded.
        fbtest::databaseCopy(fb::DatabaseKind::System, sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb"));
        db = fb::Attachment::open(server.remote(sd.SystemDataFolder + QStringLiteral("/tmaccdef.fdb")), server.params);
        ASSERT_TRUE(dm.Def.fnAccDefConnected()); // as the logon leaves it
    }
    void TearDown() override
    {
        // No event loop runs between tests, so objects waiting for deleteLater are deleted here,
        // before the connections they might still use are closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // GoogleTest calls TearDown even when SetUp stopped early, so either connection may never
        // have been opened.
        if (dm.Def.IBDatabaseDEF.isConnected())
            dm.Def.IBDatabaseDEF.detach();
        if (db.isConnected())
            db.detach();
    }

    // The standard place's folder. The other places put their two-digit number straight behind it:
    // place 5 lies in root() + "05".
    QString root() const { return ctx.settings().SystemDataFolder; }

    // Runs the place dialog modally; act drives the shown dialog and answers.
    int runPlaceBox(TDataPlaceBox &box, std::function<int(TDataPlaceBox &)> act)
    {
        // Queued first, because Execute returns only once the dialog has been answered.
        queuePlaceBox(std::move(act));
        return box.Execute();
    }
    void queuePlaceBox(std::function<int(TDataPlaceBox &)> act)
    {
        // act is copied into the handler, which runs after this function has returned. Whatever
        // act itself captures by reference must still exist at that time.
        messages.setNextDialog([act](QObject &dialog) {
            auto *box = qobject_cast<TDataPlaceBox *>(&dialog);
            // A dialog of another type gives a null cast. The handler then records a failure and
            // ends the run with 0, which is the rejected result, instead of driving the wrong
            // controls.
            if (!box) {
                ADD_FAILURE() << "the dialog run is not the data place dialog";
                return 0;
            }
            box->show();
            return act(*box);
        });
    }
    // The next name input box gets text and OK (or Cancel when cancelled); what it
    // showed is kept.
    struct Asked {
        QString caption, prompt, preset;
        int maxLength = 0;
    };
    // The handler keeps the pointer asked, so the caller's variable must live until the input box
    // has run.
    void answerName(const QString &text, Asked *asked = nullptr, bool cancelled = false)
    {
        messages.setNextDialog([=](QObject &dialog) {
            auto *input = qobject_cast<TDataPlaceNameBox *>(&dialog);
            if (!input) {
                ADD_FAILURE() << "the dialog run is not the name input box";
                return 0;
            }
            // Read before the text is replaced, so that preset is what the box itself offered.
            if (asked)
                *asked = {input->windowTitle(), ui<QLabel>(*input, "lblPrompt")->text(), ui<QLineEdit>(*input, "txtName")->text(), ui<QLineEdit>(*input, "txtName")->maxLength()};
            // The text is typed even when the box is cancelled, so a cancelled case shows that
            // typed text is dropped.
            ui<QLineEdit>(*input, "txtName")->setText(text);
            return cancelled ? int(QDialog::Rejected) : int(QDialog::Accepted);
        });
    }
    static void goToPlace(TDataPlaceBox &box, int rec)
    {
        // Looks the row up by record number, because row and record differ once places have been
        // moved.
        grid(box)->setCurrentCell(box.IndexOfPlace(rec), TDataPlaceBox::ColName);
    }
    // The captions show what the current row allows: a key without an action keeps just its
    // prefix, such as "F3:".
    static QStringList keys(const TDataPlaceBox &box)
    {
        QStringList out;
        for (const QPushButton *k : keyRow(box))
            out << k->text();
        return out;
    }

    // Launches the data selection as the wizard does; act drives the shown dialog.
    int launchSelection(std::function<int(TDataSentakuBox &)> act)
    {
        messages.setNextDialog([act](QObject &dialog) {
            auto *box = qobject_cast<TDataSentakuBox *>(&dialog);
            if (!box) {
                ADD_FAILURE() << "the launched dialog is not the data selection";
                return 0;
            }
            box->show();
            return act(*box);
        });
        // The call returns after the handler has finished, so values the handler captured by
        // reference can be checked straight afterwards.
        return LaunchModule(dm, QStringLiteral("QmDataSenkaku"), 1, QStringLiteral("SyoriType=3"));
    }
    static QStringList comboItems(const QComboBox &combo)
    {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i)
            out << combo.itemText(i);
        return out;
    }

    // Takes the first column of the first row without checking that there is one. Use it for
    // queries sure to return a row, such as COUNT(*) or a place whose record exists.
    int scalar(const QString &sql, const Params &params = {}) { return queryRow(db, sql, params)->at(0).toInt(); }
    QString text(const QString &sql, const Params &params = {}) { return queryRow(db, sql, params)->at(0).toString(); }
    QString placeName(int rec)
    {
        return text(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=:R"), {{QStringLiteral("R"), qint64(rec)}});
    }
    int catalogueRows(int place)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC=:P"),
                      {{QStringLiteral("P"), qint64(place)}});
    }

    // The order of these members matters: ctx is built on messages and dm refers into ctx, and
    // destruction runs the other way round.
    RecordingDesktop messages;
    AppContext ctx{messages};
    TDM &dm{ctx.createDataModule()};
    fb::Attachment db;
};

} // namespace

// The limit counts bytes, not characters: 40 letters or 20 full-width characters (40 bytes) fit,
// while 41 letters or 21 full-width characters (42 bytes) do not. A name that is too long is
// replaced by the fixed one, not cut.
TEST(DataPlaceStandardName, TheStandardPlaceIsNamedAfterItsFolderWhileTheNameColumnHoldsIt)
{
    const struct {
        QString folder;
        QString name;
    } cases[] = {
        {QString(40, u'a'), QString(40, u'a')},
        {QString(41, u'a'), QStringLiteral("標準の場所")},
        // The column holds 40 bytes of Shift-JIS: 20 full-width characters.
        {QString(20, u'デ'), QString(20, u'デ')},
        {QString(21, u'デ'), QStringLiteral("標準の場所")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(TDataPlaceList::StandardPlaceName(c.folder), c.name);
    }
    // The place number is padded to two digits, so 7 becomes "07".
    EXPECT_EQ(TDataPlaceList::PlaceFolder(QStringLiteral("/srv/DATA"), 7), QStringLiteral("/srv/DATA07"));
}

// With edition 0 the hint shows a fixed folder although ServerDir is set; with edition 1 it shows
// ServerDir in capitals.
TEST(DataPlaceHint, TheGridHintNamesTheStandardPlacesFolder)
{
    const struct {
        int edition;
        QString folder;
    } cases[] = {
        {0, QStringLiteral("ﾄﾞﾗｲﾌﾞ:\\REZUDORIVOR\\DATA")},
        {1, QStringLiteral("ﾄﾞﾗｲﾌﾞ:/SRV/MERULA/DATA")},
    };
    for (const auto &c : cases) {
        RecordingDesktop desktop;
        AppContext ctx(desktop);
        TSystemDef &sd = ctx.settings();
        // Set before the dialog is built, since the hint is read from a box that is never shown. A
        // context per case keeps the two editions apart.
        sd.EditionFlag = c.edition;
        sd.ServerDir = QStringLiteral("/srv/merula/data");
        ctx.createDataModule();
        TDataPlaceBox box(ctx);
        // The bar separates a short hint from the long one. The hint area shows the part behind
        // it, as the test that moves a row expects.
        EXPECT_EQ(grid(box)->property("hint").toString(),
                  QStringLiteral("データ管理フォルダの情報を管理します。|[F2]で新規作成、[F3]で名称変更、[F5]で削除します。（例外：\"")
                      + c.folder + QStringLiteral("\"行の削除は禁止）\r\n[上へ][下へ]でリストの並べ替えが行えます。"));
    }
}

TEST_F(DataPlaceBoxTest, AFreshSystemDatabaseGetsAHundredPlacesAndTheSelectionListsOnlyTheStandardOne)
{
    // The copied database starts without places, so the hundred rows counted below come from
    // launching the selection.
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DATAPLACEMAN")), 0);
    QStringList places;
    const int result = launchSelection([&](TDataSentakuBox &box) {
        places = comboItems(*ui<QComboBox>(box, "cmbDataMan"));
        // Escape closes the selection, which the launch reports as 2.
        QTest::keyClick(grid(box), Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
    // The test's data root is longer than 40 characters.
    ASSERT_GT(root().size(), 40);
    EXPECT_EQ(places, QStringList{QStringLiteral("標準の場所")});
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DATAPLACEMAN")), 100);
    // Records run from 0 to 99 and their order from 1 to 100, so in an untouched table the order
    // is the record number plus one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DATAPLACEMAN WHERE ORDERKBN<>REC+1")), 0);
    // The other 99 places exist without a name, and the combo box leaves them out.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DATAPLACEMAN WHERE NAME<>''")), 1);
    EXPECT_EQ(text(QStringLiteral("SELECT PATH FROM DATAPLACEMAN WHERE REC=0")), root());
    EXPECT_EQ(text(QStringLiteral("SELECT PATH FROM DATAPLACEMAN WHERE REC=7")), root() + QStringLiteral("07"));
    EXPECT_EQ(text(QStringLiteral("SELECT PATH FROM DATAPLACEMAN WHERE REC=99")), root() + QStringLiteral("99"));
}

TEST_F(DataPlaceBoxTest, NamingSlotFiveCreatesItsFolderAndCatalogueAndDeletingWaitsUntilItsDataFoldersAreGone)
{
    const QString folder = root() + QStringLiteral("05");
    // A data folder has a four-digit name below its place; one such folder is enough to block the
    // deletion.
    const QString dataFolder = folder + QStringLiteral("/0003");
    TDataPlaceBox box(ctx);
    Asked asked;
    QStringList keysBefore, keysNamed, keysStandard, keysDeleted;
    QStringList refusal;
    QString question;
    bool stayedAfterRefusal = false;
    const int result = runPlaceBox(box, [&](TDataPlaceBox &b) {
        goToPlace(b, 5);
        keysBefore = keys(b);
        // F2 opens the input box within the key press itself, so the name must be waiting
        // beforehand.
        answerName(QStringLiteral("第二事務所"), &asked);
        QTest::keyClick(grid(b), Qt::Key_F2);
        keysNamed = keys(b);
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(grid(b)->item(grid(b)->currentRow(), TDataPlaceBox::ColName)->text(),
                  QStringLiteral("第二事務所"));

        // One of its data folders exists: refused, nothing asked.
        EXPECT_TRUE(QDir().mkpath(dataFolder));
        // Emptied so that the first recorded box is the one caused by the next key.
        messages.shown.clear();
        QTest::keyClick(grid(b), Qt::Key_F5);
        if (!messages.shown.empty())
            refusal = messages.shown.front().lines;
        // A single box means no question followed the refusal. The name is read through the test's
        // own connection while the dialog is still open, so naming is stored at once and does not
        // wait for OK.
        stayedAfterRefusal = messages.shown.size() == 1 && placeName(5) == QStringLiteral("第二事務所");

        // Gone: the question, then the place is deleted.
        EXPECT_TRUE(QDir(dataFolder).removeRecursively());
        messages.shown.clear();
        // The answer to the deletion question, queued only after the data folder is gone, since
        // the refused attempt must not ask anything.
        messages.answers.push_back(platform::MessageResult::Ok);
        QTest::keyClick(grid(b), Qt::Key_F5);
        if (!messages.shown.empty())
            question = messages.shown.front().lines.join(u'|');
        keysDeleted = keys(b);

        goToPlace(b, 0);
        keysStandard = keys(b);
        ui<QPushButton>(b, "btnOK")->click();
        return b.result();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(asked.caption, QStringLiteral("新規作成"));
    EXPECT_EQ(asked.prompt, QStringLiteral("新しく作成するデータ管理フォルダの名称を入力して下さい。"));
    // Twenty characters, so even a fully double-byte name fits the 40 bytes of the name column.
    EXPECT_EQ(asked.maxLength, 20);
    EXPECT_EQ(keysBefore, QStringList({"F2:新規作成", "F3:", "F5:"}));
    EXPECT_EQ(keysNamed, QStringList({"F2:", "F3:名称変更", "F5:削除"}));
    EXPECT_EQ(refusal, QStringList({kHoldsData1, kHoldsData2}));
    EXPECT_TRUE(stayedAfterRefusal);
    EXPECT_EQ(question, QStringLiteral("[第二事務所]を削除します。よろしいですか？"));
    EXPECT_EQ(keysDeleted, QStringList({"F2:新規作成", "F3:", "F5:"}));
    // The standard place can be renamed, never deleted.
    EXPECT_EQ(keysStandard, QStringList({"F2:", "F3:名称変更", "F5:"}));
    // Deleting clears the name but keeps the row, which is why the query still finds record 5 and
    // F2 is offered on it again. Its catalogue rows are removed.
    EXPECT_EQ(placeName(5), QString());
    EXPECT_EQ(catalogueRows(5), 0);
}

TEST_F(DataPlaceBoxTest, ANamedPlaceGetsItsCatalogueSlotsInItsFolder)
{
    TDataPlaceBox box(ctx);
    runPlaceBox(box, [&](TDataPlaceBox &b) {
        goToPlace(b, 5);
        answerName(QStringLiteral("第二事務所"));
        // Clicks the key's button instead of pressing F2, so both ways to start the action are
        // covered.
        keyRow(b)[TDataPlaceBox::F2]->click();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(placeName(5), QStringLiteral("第二事務所"));
    EXPECT_EQ(catalogueRows(5), ctx.settings().DataListCnt);
    // Catalogue folders are numbered with four digits: record 1 of place 5 lies in root() +
    // "05/0001".
    EXPECT_EQ(text(QStringLiteral("SELECT PASNAME FROM DATALIST_EX WHERE DATAPLACEREC=5 AND REC=1")),
              root() + QStringLiteral("05/0001"));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

TEST_F(DataPlaceBoxTest, MovingTheLastRowUpChangesTheOrderOfExactlyTheTwoSwappedRows)
{
    TDataPlaceBox box(ctx);
    // These start as the opposite of what is expected, so the checks fail if the handler never
    // runs.
    bool downOnLast = true, upOnLast = false, upOnFirst = true;
    int cursorRec = -1;
    QString movedNo, hint;
    runPlaceBox(box, [&](TDataPlaceBox &b) {
        hint = ui<QPlainTextEdit>(b, "HintArea")->toPlainText();
        goToPlace(b, 0);
        upOnFirst = ui<QPushButton>(b, "btnUp")->isEnabled();
        // The last of the hundred rows, counted from 0, which holds record 99 with order 100.
        grid(b)->setCurrentCell(99, TDataPlaceBox::ColName);
        downOnLast = ui<QPushButton>(b, "btnDown")->isEnabled();
        upOnLast = ui<QPushButton>(b, "btnUp")->isEnabled();
        ui<QPushButton>(b, "btnUp")->click();
        // The cursor moved with the row.
        const int row = grid(b)->currentRow();
        // The row header carries the record number, which moves with the place, while the number
        // column shows the position.
        cursorRec = grid(b)->verticalHeaderItem(row)->text().toInt();
        movedNo = grid(b)->item(row, TDataPlaceBox::ColNo)->text();
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(upOnFirst);
    EXPECT_FALSE(downOnLast);
    EXPECT_TRUE(upOnLast);
    EXPECT_EQ(cursorRec, 99);
    EXPECT_EQ(movedNo, QStringLiteral("99"));
    // Record 99 went from order 100 to 99 and record 98 from 99 to 100. Those are the two rows
    // that break the rule of record plus one; a renumbering of the whole list would give a
    // different count.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DATAPLACEMAN WHERE ORDERKBN<>REC+1")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ORDERKBN FROM DATAPLACEMAN WHERE REC=99")), 99);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ORDERKBN FROM DATAPLACEMAN WHERE REC=98")), 100);
    // The grid's long hint, shown while the grid has the focus.
    EXPECT_TRUE(hint.startsWith(QStringLiteral("[F2]で新規作成、[F3]で名称変更、[F5]で削除します。"))) << hint.toStdString();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

// Names as typed into the input box of F2 (new) or F3 (rename).
struct NameCase {
    // Becomes part of the test's name, so it may contain letters, digits and underscores but no
    // blanks.
    const char *name;
    Qt::Key key;
    int rec;
    QString typed;
    bool cancelled;
    bool folderThere;   ///< the place's folder exists before
    bool folderOutside; ///< the place's folder lies outside the server's data roots
    QString message;    ///< the one box shown, or none
    QString stored;     ///< the place's name afterwards
};
// Lets GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class DataPlaceNameInput : public DataPlaceBoxTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DataPlaceNameInput, IsTrimmedAndRefusedWhenEmpty)
{
    const NameCase c = GetParam();
    TDataPlaceBox box(ctx);
    // The places exist; the standard place carries a short name of its own.
    box.PlaceNames();
    // In a fresh database this update would find no row without the call above, which fills the
    // table.
    dstest::execSql(db, QStringLiteral("UPDATE DATAPLACEMAN SET NAME='本社' WHERE REC=0"));
    // Padded to two digits, so record 5 gives "05". For record 0 this yields a folder ending in
    // "00", which is not the standard place's folder and never comes to exist.
    const QString folder = root() + QStringLiteral("%1").arg(c.rec, 2, 10, QChar(u'0'));
    if (c.folderThere) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    if (c.folderOutside) {
        // Redirects the place to a folder the server's file routines may not create, which makes
        // the creation fail.
        dstest::execSql(db, QStringLiteral("UPDATE DATAPLACEMAN SET PATH=:P WHERE REC=:R"),
                        {{QStringLiteral("P"), logs.filePath(QStringLiteral("outside"))}, {QStringLiteral("R"), qint64(c.rec)}});
    }
    Asked asked;
    runPlaceBox(box, [&](TDataPlaceBox &b) {
        goToPlace(b, c.rec);
        answerName(c.typed, &asked, c.cancelled);
        QTest::keyClick(grid(b), c.key);
        return int(QDialog::Accepted);
    });
    // Only a rename offers the present name; the texts of the box for a new place are checked in
    // the test of slot five.
    if (c.key == Qt::Key_F3) {
        EXPECT_EQ(asked.caption, QStringLiteral("名称の変更"));
        EXPECT_EQ(asked.preset, QStringLiteral("本社"));
    }
    EXPECT_EQ(messages.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    EXPECT_EQ(placeName(c.rec), c.stored);
    // The folder exists if it was there before, or if naming succeeded for a numbered place inside
    // the data roots. Record 0 is excluded because a rename creates no folder.
    EXPECT_EQ(QFileInfo(folder).isDir(), c.folderThere || (!c.stored.isEmpty() && !c.folderOutside && c.rec != 0));
    // A successful F2 creates the catalogue slots. A rename, a refusal or a cancelled box leaves
    // the count at 0.
    EXPECT_EQ(catalogueRows(c.rec), c.key == Qt::Key_F2 && !c.stored.isEmpty() ? ctx.settings().DataListCnt : 0);
}

// The blanks mix ASCII and full-width spaces, and both kinds must be trimmed. The two folder cases
// differ in outcome: an existing folder is reported but the name is stored, while a folder that
// cannot be created is reported and leaves the place unnamed.
INSTANTIATE_TEST_SUITE_P(
    Typed, DataPlaceNameInput,
    ::testing::Values(
        NameCase{"BlanksAroundAreDropped", Qt::Key_F2, 5, QStringLiteral(" 　支店　 "), false, false, false, {}, QStringLiteral("支店")},
        NameCase{"OnlyBlanksAreNoName", Qt::Key_F2, 5, QStringLiteral("　 　"), false, false, false, kNoName, {}},
        NameCase{"CancelledStoresNothing", Qt::Key_F2, 5, QStringLiteral("支店"), true, false, false, {}, {}},
        NameCase{"AFolderThereAlreadyIsSaidAndTakenOver", Qt::Key_F2, 6, QStringLiteral("支店"), false, true, false,
                 kFolderThere, QStringLiteral("支店")},
        NameCase{"AFolderTheServerMayNotCreateStopsTheNaming", Qt::Key_F2, 8, QStringLiteral("支店"), false, false, true,
                 kNotCreated, {}},
        NameCase{"RenamedStandardPlace", Qt::Key_F3, 0, QStringLiteral("東京本社"), false, false, false, {},
                 QStringLiteral("東京本社")},
        NameCase{"ARenameToNothingIsRefused", Qt::Key_F3, 0, QStringLiteral("　"), false, false, false, kNoName,
                 QStringLiteral("本社")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataPlaceBoxTest, AfterSettingsAndOkTheSelectionOffersTheNewPlaceAndListsItsCatalogue)
{
    QStringList before, after, placeRows;
    int currentAfterOk = -1;
    bool gridWhileEditing = true, gridAfter = false;
    launchSelection([&](TDataSentakuBox &box) {
        before = comboItems(*ui<QComboBox>(box, "cmbDataMan"));
        // Queued from inside the selection's own handler, because the place dialog opens on top of
        // it; the name box is queued one level deeper in the same way.
        queuePlaceBox([&](TDataPlaceBox &b) {
            goToPlace(b, 3);
            answerName(QStringLiteral("第三事務所"));
            QTest::keyClick(grid(b), Qt::Key_F2);
            ui<QPushButton>(b, "btnOK")->click();
            return b.result();
        });
        ui<QPushButton>(box, "btnDataMan")->click();
        after = comboItems(*ui<QComboBox>(box, "cmbDataMan"));
        // The item data is the record number of the place, not its position in the combo box.
        currentAfterOk = ui<QComboBox>(box, "cmbDataMan")->currentData().toInt();

        // Choosing the place in the combo box: the list waits while it is edited.
        QApplication::setActiveWindow(&box);
        ui<QComboBox>(box, "cmbDataMan")->setFocus(Qt::TabFocusReason);
        gridWhileEditing = grid(box)->isEnabled();
        // Down moves from the standard place to record 3, the next entry, which ends the waiting
        // and fills the grid with that place's catalogue.
        QTest::keyClick(ui<QComboBox>(box, "cmbDataMan"), Qt::Key_Down);
        gridAfter = grid(box)->isEnabled();
        for (int r = 0; r < grid(box)->rowCount(); ++r)
            placeRows << grid(box)->item(r, TDataSentakuBox::ColFolder)->text();
        QTest::keyClick(grid(box), Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(before, QStringList{QStringLiteral("標準の場所")});
    EXPECT_EQ(after, QStringList({QStringLiteral("標準の場所"), QStringLiteral("第三事務所")}));
    EXPECT_EQ(currentAfterOk, 0); // the place shown before is kept
    EXPECT_FALSE(gridWhileEditing);
    EXPECT_TRUE(gridAfter);
    // ASSERT, because front() below must not be called on an empty list.
    ASSERT_EQ(placeRows.size(), ctx.settings().DataListCnt);
    EXPECT_TRUE(placeRows.front().endsWith(QStringLiteral("03/0001"))) << placeRows.front().toStdString();
    // The choice in the combo box is also kept in the settings, as the record number.
    EXPECT_EQ(ctx.settings().CurrentDataPlace, 3);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}
