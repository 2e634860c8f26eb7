// The data selection dialog on a real system database and real company data sets,
// launched by name as the wizard launches it; the desktop answers the modal run by
// driving the dialog's own controls.

#include "dialogs/DialogControls.h"
#include "datastore/DatastoreTestSupport.h"
#include "context/AppContext.h"
#include "datastore/DataInfomation.h"
#include "datastore/ModuleRegistry.h"
#include "dialogs/DataListKensakuBox.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "dialogs/ProgramModules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QHeaderView>
#include <QScreen>
#include <QTest>

using namespace dstest;

namespace {

// Keys are joined with \r, the separator the module's parameters use. Against the standard rows,
// DataType=-13 lets kinds 1 and 3 through, CodeType=0 does not narrow by code type, and
// DataVerMajor=10 drops the row of version 9, so slots 1 and 2 remain.
const QString kWizardParams = QStringLiteral("SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=10");

// An aggregate, filled by position in brace lists. updateLock comes last and has a default, so a
// row without a lock simply ends at its code.
struct CatalogueRow {
    int rec;
    // An empty slot is written as u"", not as a null pointer, because addRow reads name[0].
    const char16_t *name;
    int dataType;
    int codeType;
    int major, minor1, minor2;
    const char *code;
    int updateLock = 0;
};

// Base of the fixtures further down as well. It pairs real catalogue rows with a way to run the
// dialog modally: addRow fills DATALIST, launch starts the module by name, and the callback given
// to launch plays the operator. What the dialog did is then read from ctx.settings(), messages and
// the database.
class DataSentakuBoxTest : public LocalInstallation {
protected:
    void SetUp() override
    {
        // The base installation comes first because the lines below already work on ctx and tmp.
        LocalInstallation::SetUp();
        RegisterProgramModules(ctx);
        ctx.settings().DataRootFolder = tmp.path();
        ctx.settings().JobLevel = 9; // every data set is open to the operator
        // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs.
        ASSERT_TRUE(dm.Def.fnAccDefConnected()); // as the logon leaves it
    }
    void TearDown() override
    {
        // Widgets released with deleteLater are destroyed only when such events are delivered, and
        // no event loop runs between tests. Delivering them here destroys the widgets while the
        // data module and its database are still there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Detached before the base TearDown, so that the installation is not taken down with this
        // connection still attached.
        dm.Def.IBDatabaseDEF.detach();
        LocalInstallation::TearDown();
    }

    // A catalogue row; rows with a name get a company data set in DATA/<slot>.
    QString addRow(const CatalogueRow &r)
    {
        // The slot is the record number padded to four digits: REC 6 becomes "0006", which is also
        // the last part of the data folder's path.
        const QString slot = QStringLiteral("%1").arg(r.rec, 4, 10, QChar(u'0'));
        const QString folder = dataFolder(slot);
        if (r.name[0] != 0)
            makeDataSet(slot);
        else
            QDir().mkpath(folder);
        // A connection of its own, local to this call, so the row does not pass through the data
        // module that the dialog uses.
        fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
        // ENTTEXT is bound once and used twice, so the list name and SHOUGOU start out equal.
        // VER_TEXT takes the major and first minor number only: 9, 5, 1 gives "9.5". NETDRIVE is
        // not set here; markShared turns a row into a shared one afterwards.
        execSql(db, QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, DATATYPE, CODETYPE, NENDO, "
                                   "KISHU, KIMATU, VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT, DATACODE, UPDATE_LOCK) "
                                   "VALUES (:REC, 10000, :ENTTEXT, :ENTTEXT, :PASNAME, :DATATYPE, :CODETYPE, 12, :KISHU, "
                                   ":KIMATU, :MA, :MI, :RE, :VT, :DATACODE, :UL)"),
                {{QStringLiteral("REC"), qint64(r.rec)},
                 {QStringLiteral("ENTTEXT"), QString::fromUtf16(r.name)},
                 {QStringLiteral("PASNAME"), folder},
                 {QStringLiteral("DATATYPE"), qint64(r.dataType)},
                 {QStringLiteral("CODETYPE"), qint64(r.codeType)},
                 {QStringLiteral("KISHU"), QDate(2024, 4, 1)},
                 {QStringLiteral("KIMATU"), QDate(2025, 3, 31)},
                 {QStringLiteral("MA"), qint64(r.major)},
                 {QStringLiteral("MI"), qint64(r.minor1)},
                 {QStringLiteral("RE"), qint64(r.minor2)},
                 {QStringLiteral("VT"), QStringLiteral("%1.%2").arg(r.major).arg(r.minor1)},
                 {QStringLiteral("DATACODE"), QString::fromLatin1(r.code)},
                 {QStringLiteral("UL"), qint64(r.updateLock)}});
        return folder;
    }

    void addStandardRows()
    {
        // Each row stands for one outcome under the wizard's parameters: 1 and 2 are listed, 3
        // fails on its kind, 4 on its major version, and 5 is an empty slot with a folder but no
        // data set. The codes A001 and A002 sit on either side of B001 and C001, which the
        // incremental search test relies on.
        const CatalogueRow rows[] = {
            {1, u"株式会社トルメア商事", 1, 1, 10, 2, 0, "A001"},
            {2, u"医療法人さくら会", 3, 1, 10, 0, 0, "B001"},
            {3, u"山田太郎（不動産）", 2, 2, 10, 0, 0, "C001"},
            {4, u"旧データ商事", 1, 1, 9, 5, 1, "A002"},
            {5, u"", 0, 0, 0, 0, 0, ""},
        };
        for (const CatalogueRow &r : rows)
            addRow(r);
    }

    // Launches the module as the wizard does; act drives the shown dialog and answers.
    int launch(const QString &params, std::function<int(TDataSentakuBox &)> act)
    {
        // The answer has to be registered before LaunchModule, which does not return until the
        // modal run is over. The lambda keeps its own copy of act; the locals that act captures by
        // reference belong to the calling test, which is still waiting in launch.
        messages.setNextDialog([act](QObject &dialog) {
            auto *box = qobject_cast<TDataSentakuBox *>(&dialog);
            if (!box) {
                // ASSERT_ macros return without a value and cannot be used in a lambda that
                // returns int, so the failure is recorded and 0 returned, a result different from
                // the 1 and 2 the tests expect.
                ADD_FAILURE() << "the launched dialog is not the data selection";
                return 0;
            }
            // Shown before act runs, since the tests read isVisible() and send keys, and a hidden
            // dialog would report every child as invisible.
            box->show();
            return act(*box);
        });
        // The name is the key under which the module was registered in SetUp, so it has to keep
        // exactly this spelling.
        return LaunchModule(dm, QStringLiteral("QmDataSenkaku"), 1, params);
    }

    // Names in the order displayed, so one comparison checks both the filter and the sorting.
    static QStringList names(const TDataSentakuBox &box)
    {
        QStringList out;
        for (int r = 0; r < grid(box)->rowCount(); ++r)
            out << grid(box)->item(r, TDataSentakuBox::ColName)->text();
        return out;
    }
    // Gives -1 when the name is not listed, and the first match when several rows share a name;
    // rowOfSlot serves the tests with repeated names.
    static int rowOf(const TDataSentakuBox &box, const QString &name)
    {
        return names(box).indexOf(name);
    }

    // Initialised while the fixture is constructed, so the data module exists before SetUp runs.
    // ctx is a base class member and is therefore built earlier.
    TDM &dm{ctx.createDataModule()};
};

} // namespace

// The saved record and the parameters disagree on purpose: the record asks for kind 2, the
// parameters for 1 and 3. The parameters must win for the filter, while the saved sort column and
// direction still apply.
TEST_F(DataSentakuBoxTest, TheWizardsParametersListOnlyCorporationsOfVersionTenWhateverTheSavedConditions)
{
    addStandardRows();
    // Saved conditions that would show only individuals.
    TDataKensakuRec saved;
    // The search record is filed under the operator's code, so it must carry the code of the
    // operator who is going to open the dialog.
    saved.OpCode = ctx.settings().OperatorCode;
    saved.JyokenUse = 1;
    saved.DataType = 2;
    saved.SortCol = SortColCode;
    saved.SortType = 1;
    // The queued message texts are printed on failure, because a database error may have been
    // reported there and not only in the exception.
    ASSERT_NO_THROW(TDataListKensaku(dm.Def).UpdateRecord(saved)) << messages.texts().join(u'|').toStdString();

    QStringList listed;
    QStringList keys;
    // Starts as true so that the check below fails if the callback never runs.
    bool searchEnabled = true;
    QString sortHeader;
    const int result = launch(kWizardParams, [&](TDataSentakuBox &box) {
        listed = names(box);
        for (QPushButton *k : keyRow(box))
            keys << k->text();
        // Joined with "or", so the expected false means that both the search button and its cancel
        // button are disabled.
        searchEnabled = ui<QPushButton>(box, "btnSearch")->isEnabled() || ui<QPushButton>(box, "btnSearchCancel")->isEnabled();
        sortHeader = grid(box)->horizontalHeaderItem(TDataSentakuBox::ColCode)->text();
        QTest::keyClick(grid(box), Qt::Key_Escape);
        return box.result();
    });
    // Escape comes back from the launch as 2; a chosen row comes back as 1.
    EXPECT_EQ(result, 2);
    // Kinds 1 and 3 of major version 10, in the saved order (code, descending).
    EXPECT_EQ(listed, QStringList({QStringLiteral("医療法人さくら会"), QStringLiteral("株式会社トルメア商事")}));
    // The arrow in the header shows the saved descending order, which is also why B001 is listed
    // before A001.
    EXPECT_EQ(sortHeader, QStringLiteral("コード▼"));
    EXPECT_FALSE(searchEnabled);
    // A caption with nothing after the colon marks a key without a function in this run. Under the
    // wizard's parameters F12 alone has one.
    EXPECT_EQ(keys, QStringList({"F1:", "F2:", "F3:", "F4:", "F5:", "F6:", "F7:", "F8:", "F12:選択"}));
}

// Three ways to choose, one expected outcome: the launch gives 1 and DataPath holds the folder of
// the row.
TEST_F(DataSentakuBoxTest, EnterDoubleClickAndF12ChooseTheRowAndPutItsFolderInDataPath)
{
    addStandardRows();
    const QString corporation = dataFolder(QStringLiteral("0001"));
    const QString medical = dataFolder(QStringLiteral("0002"));
    // The expected row changes from case to case, so a dialog that always returned its starting
    // row could not pass them all.
    const struct {
        const char *how;
        QString folder;
    } cases[] = {{"enter", corporation}, {"double-click", medical}, {"F12", corporation}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // Cleared for each case. Otherwise the folder of the case before would still be there, and
        // the dialog would also start with its cursor on it.
        ctx.settings().DataPath.clear();
        const int result = launch(kWizardParams, [&](TDataSentakuBox &box) {
            // Finds the row by the last part of the folder path, such as "0001", and not by
            // position, because the position depends on the sort order.
            const int row = [&] {
                for (int r = 0; r < grid(box)->rowCount(); ++r)
                    if (box.entries().size() && grid(box)->item(r, TDataSentakuBox::ColFolder)->text().contains(
                            QFileInfo(c.folder).fileName()))
                        return r;
                // No match gives -1, which the next check reports as a failure.
                return -1;
            }();
            EXPECT_GE(row, 0);
            grid(box)->setCurrentCell(row, TDataSentakuBox::ColCode);
            // Enter is sent to the grid and F12 to the dialog itself, so both key paths are
            // covered. The double click is emitted as the grid's signal, which needs no mouse
            // coordinates.
            if (QByteArray(c.how) == "enter")
                QTest::keyClick(grid(box), Qt::Key_Return);
            else if (QByteArray(c.how) == "double-click")
                emit grid(box)->cellDoubleClicked(row, TDataSentakuBox::ColCode);
            else
                QTest::keyClick(&box, Qt::Key_F12);
            return box.result();
        });
        EXPECT_EQ(result, 1) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(ctx.settings().DataPath, c.folder);
    }
}

// The current data set stays current when the list is sorted by a header (both ways)
// and loaded again; Home, End, PageUp and PageDown move in the list.
TEST_F(DataSentakuBoxTest, TheCurrentDataSetStaysCurrentAcrossASortAndTheListKeysMove)
{
    addStandardRows();
    launch(kWizardParams, [&](TDataSentakuBox &box) {
        const QString medical = QStringLiteral("医療法人さくら会");
        // Reads the current row afresh on each call, since sorting and reloading may move the data
        // set to another row number.
        const auto currentName = [&box] {
            return grid(box)->item(grid(box)->currentRow(), TDataSentakuBox::ColName)->text();
        };
        // The row is made current before the first sort; everything after this must follow the
        // data set and not the row number.
        grid(box)->setCurrentCell(rowOf(box, medical), TDataSentakuBox::ColCode);
        QStringList orders[2];
        // Two clicks on the same header give the two directions. With two rows listed, the medical
        // corporation changes its row between them, so keeping the old row index would show up as
        // the wrong name.
        for (int click = 0; click < 2; ++click) {
            emit grid(box)->horizontalHeader()->sectionClicked(TDataSentakuBox::ColName);
            EXPECT_EQ(currentName(), medical) << click;
            orders[click] = names(box);
        }
        EXPECT_NE(orders[0], orders[1]); // one way and the other
        // A reload of the list (what the search and "更新" end with) keeps it too.
        box.ListLoad();
        EXPECT_EQ(currentName(), medical);

        const int rows = grid(box)->rowCount();
        // With a single row, first and last would be the same and the key checks below would prove
        // nothing.
        EXPECT_GE(rows, 2);
        grid(box)->setFocus();
        // Each key starts from the end opposite to its target, so a key that does nothing is
        // noticed.
        QTest::keyClick(grid(box), Qt::Key_End);
        EXPECT_EQ(grid(box)->currentRow(), rows - 1);
        QTest::keyClick(grid(box), Qt::Key_Home);
        EXPECT_EQ(grid(box)->currentRow(), 0);
        QTest::keyClick(grid(box), Qt::Key_PageDown);
        EXPECT_EQ(grid(box)->currentRow(), rows - 1); // fewer rows than a page
        QTest::keyClick(grid(box), Qt::Key_PageUp);
        EXPECT_EQ(grid(box)->currentRow(), 0);
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
}

// The window fits the screen (the offscreen screen is 800 x 600, smaller than the
// grid's columns), and the data name column takes the width when the window grows.
TEST_F(DataSentakuBoxTest, TheWindowFitsTheScreenAndTheNameColumnStretches)
{
    addStandardRows();
    launch(kWizardParams, [&](TDataSentakuBox &box) {
        // Layout and resize work is partly posted as events. They are handled first so that the
        // geometry read below is the final one.
        QApplication::processEvents();
        const QRect screen = box.screen()->availableGeometry();
        EXPECT_LE(box.frameGeometry().width(), screen.width());
        EXPECT_LE(box.frameGeometry().height(), screen.height());
        // Size alone is not enough: a window that would fit may still be placed partly off the
        // screen, so its position is checked with it.
        EXPECT_TRUE(screen.contains(box.frameGeometry())) << box.frameGeometry().x() << "," << box.frameGeometry().y();
        // Lifts any upper limit on the window size; resize() is clamped to the maximum size and
        // could otherwise have no effect.
        box.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        const int narrow = grid(box)->columnWidth(TDataSentakuBox::ColName);
        box.resize(box.width() + 300, box.height());
        QApplication::processEvents();
        // The window gains 300 pixels and the name column must take at least 250 of them, which
        // leaves 50 for the other parts. A column of 200 would have to reach 450.
        EXPECT_GE(grid(box)->columnWidth(TDataSentakuBox::ColName), narrow + 250);
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
}

// The refusal has three sides, each checked: the message names the state and its holder, the
// dialog stays open, and DataPath stays empty.
TEST_F(DataSentakuBoxTest, ADataSetInUseIsRefusedWithTheStateBoxAndTheDialogStays)
{
    addStandardRows();
    const QString folder = dataFolder(QStringLiteral("0001"));
    // The operator code is 100000020, yet the box is expected to list it as 20, as the check on
    // its lines shows.
    markStatus(dm, folder, DataStatusInUse, 10000 * 10000 + 20, QStringLiteral("鈴木花子"));

    bool stillOpen = false;
    launch(kWizardParams, [&](TDataSentakuBox &box) {
        grid(box)->setCurrentCell(rowOf(box, QStringLiteral("株式会社トルメア商事")), TDataSentakuBox::ColCode);
        box.Selection();
        // Read between the refusal and Escape, because Escape closes the dialog and would hide the
        // difference.
        stillOpen = box.isVisible();
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    EXPECT_TRUE(stillOpen);
    // Exactly one message: leaving with Escape afterwards must not add another. It is an ASSERT
    // because front() on an empty container is undefined.
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
    const platform::Message &m = messages.shown.front();
    EXPECT_EQ(m.caption, QStringLiteral("選択データの状態"));
    EXPECT_EQ(m.text, QStringLiteral("このデータは使用中のため処理が行えません。\r"
                                     "前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。"));
    // The list is searched for a whole line, so the leading full-width space is part of what is
    // expected.
    EXPECT_TRUE(m.lines.contains(QStringLiteral("　20")));
    EXPECT_TRUE(m.lines.contains(QStringLiteral("　鈴木花子")));
    EXPECT_TRUE(ctx.settings().DataPath.isEmpty());
}

// DataPath names a slot that has no catalogue row and whose folder holds no database. Leaving
// without a choice would hand that path back to the caller, so the dialog has to report it and
// clear it.
TEST_F(DataSentakuBoxTest, CancelAfterThePreviousDataWasDeletedSaysSoAndClosesWithCancel)
{
    addStandardRows();
    const QString gone = dataFolder(QStringLiteral("0007"));
    QDir().mkpath(gone); // the folder is there, its database is not
    ctx.settings().DataPath = gone;
    const int result = launch(kWizardParams, [&](TDataSentakuBox &box) {
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("前回、選択したデータは削除されています。\r")))
        << messages.texts().join(u'|').toStdString();
    // An empty path tells the caller that nothing is chosen any more; the launch result alone is 2
    // here as after any other cancel.
    EXPECT_TRUE(ctx.settings().DataPath.isEmpty());
}

// Counterpart of the test before: the previous data set exists, so Escape leaves DataPath
// untouched.
TEST_F(DataSentakuBoxTest, CancelKeepsThePreviousDataSetWhenItIsStillThere)
{
    addStandardRows();
    const QString previous = dataFolder(QStringLiteral("0002"));
    // Slot 2 is used as the earlier choice. Its name is then expected at the cursor, which shows
    // that the starting row comes from DataPath.
    ctx.settings().DataPath = previous;
    QString current;
    const int result = launch(kWizardParams, [&](TDataSentakuBox &box) {
        // The cursor starts on the previous choice.
        current = grid(box)->item(grid(box)->currentRow(), TDataSentakuBox::ColName)->text();
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(current, QStringLiteral("医療法人さくら会"));
    EXPECT_EQ(ctx.settings().DataPath, previous);
}

TEST_F(DataSentakuBoxTest, IncrementalSearchFindsTheNextCodeAndWrapsAround)
{
    addStandardRows();
    QStringList found;
    QString shown;
    // Without DataVerMajor the row of version 9 is listed too, and its code A002 is where the
    // search starts.
    launch(QStringLiteral("SyoriType=3"), [&](TDataSentakuBox &box) {
        grid(box)->setFocus();
        grid(box)->setCurrentCell(rowOf(box, QStringLiteral("旧データ商事")), TDataSentakuBox::ColCode);
        // Typed in lower case and expected as "A0" in the search field: the input is turned into
        // capitals before it is compared with the codes.
        QTest::keyClicks(grid(box), QStringLiteral("a0"));
        // Taken before the timer's work, which ends the search and hides the field.
        shown = ui<QLineEdit>(box, "txtIncSerch")->text();
        box.IncSerchTimerTimer(); // the timer's work, without waiting for it
        found << grid(box)->item(grid(box)->currentRow(), TDataSentakuBox::ColCode)->text();
        // The timer has ended the first search, so this letter starts a new one. Had the old text
        // been kept, the search would be for "A0A" and find nothing.
        QTest::keyClicks(grid(box), QStringLiteral("a"));
        box.IncSerchTimerTimer();
        found << grid(box)->item(grid(box)->currentRow(), TDataSentakuBox::ColCode)->text();
        // The field is visible only while a search is being typed, so after the timer's work it
        // has to be gone.
        EXPECT_FALSE(ui<QLineEdit>(box, "txtIncSerch")->isVisible());
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(shown, QStringLiteral("A0"));
    // From A002 the next code starting with A0 is found by wrapping to the top (A001),
    // and the next "A" after it is A002 again.
    EXPECT_EQ(found, QStringList({QStringLiteral("A001"), QStringLiteral("A002")}));
}

// Both rows carry the update lock and differ in version, 9.0.5 against 10.0.0. Grey text must
// therefore come from the lock together with the old version, not from the lock alone.
TEST_F(DataSentakuBoxTest, AForbiddenUpdateOfAnOldVersionShowsGreyAndRefusesInTypeZero)
{
    addRow({1, u"旧データ商事", 1, 1, 9, 0, 5, "A002", 1});
    addRow({2, u"新データ商事", 1, 1, 10, 0, 0, "A003", 1});
    QColor oldText, newText;
    bool refused = false;
    launch(QStringLiteral("SyoriType=0"), [&](TDataSentakuBox &box) {
        const int oldRow = rowOf(box, QStringLiteral("旧データ商事"));
        oldText = grid(box)->item(oldRow, TDataSentakuBox::ColName)->foreground().color();
        newText = grid(box)->item(rowOf(box, QStringLiteral("新データ商事")), TDataSentakuBox::ColName)
                      ->foreground()
                      .color();
        grid(box)->setCurrentCell(oldRow, TDataSentakuBox::ColCode);
        box.Selection();
        // A dialog still visible after Selection() means that the choice was refused.
        refused = box.isVisible();
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(oldText, QColor(0x80, 0x80, 0x80));
    EXPECT_NE(newText, QColor(0x80, 0x80, 0x80));
    EXPECT_TRUE(refused);
    ASSERT_FALSE(messages.shown.empty());
    // value(0) gives an empty string when the message has no lines, so that case ends as a failed
    // comparison and not as an access out of range.
    EXPECT_EQ(messages.shown.front().lines.value(0),
              QStringLiteral("このデータは、「データの更新」処理を行うことが禁止されています。"));
}

// Two launches in a row: the first stores conditions through the search dialog, the second passes
// parameters that must take precedence over them.
TEST_F(DataSentakuBoxTest, SavedConditionsOfTheSearchDialogFilterARunWithoutParameters)
{
    addStandardRows();
    // An individual like slot 3 but with code type 1 where slot 3 has 2, so the code type decides
    // between the two.
    addRow({6, u"山田花子（一般）", 2, 1, 10, 0, 0, "C002"});
    QStringList listed;
    launch(QStringLiteral("SyoriType=0"), [&](TDataSentakuBox &box) {
        // The search dialog answers with individuals of real estate, kept for every run.
        messages.setNextDialog([](QObject &dialog) {
            auto *search = qobject_cast<TDataListKensakuBox *>(&dialog);
            // The entry is looked up by its text, so the order of the entries in the combo box
            // does not matter.
            ui<QComboBox>(*search, "cmbDataKbn")->setCurrentIndex(ui<QComboBox>(*search, "cmbDataKbn")->findText(QStringLiteral("個人(不動産)")));
            ui<QCheckBox>(*search, "cboxYukou")->setChecked(true);
            return int(QDialog::Accepted);
        });
        // The click runs the search dialog modally and returns after it has been answered, so the
        // list read next is already filtered. The answer was registered inside the outer callback
        // because the outer dialog is using up its own at that time.
        ui<QPushButton>(box, "btnSearch")->click();
        listed = names(box);
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(listed, QStringList({QStringLiteral("山田太郎（不動産）")}));

    // A run with the parameters DataType 2 and CodeType 0 lists every individual.
    launch(QStringLiteral("SyoriType=3\rJyokenSet=1\rDataType=2\rCodeType=0"), [&](TDataSentakuBox &box) {
        listed = names(box);
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    // Which rows are listed is the point here, not their order, so the names are sorted to match
    // the expected list.
    listed.sort();
    EXPECT_EQ(listed, QStringList({QStringLiteral("山田太郎（不動産）"), QStringLiteral("山田花子（一般）")}));
}

// Two separate refusals: a parameter out of range throws while it is parsed, and a module that is
// not part of the program opens a notice in its place.
TEST_F(DataSentakuBoxTest, AProcessingTypeAboveFiveIsRefusedAndTheAbsentModulesSaySo)
{
    // Six is the first value above the accepted range, so this checks the upper limit exactly.
    EXPECT_THROW(TDataSentakuParams::parse({QStringLiteral("SyoriType=6")}, 1), EDataSentakuParams);
    for (const char *name : {"QmDataTusin", "WebMenuL"}) {
        QString text;
        // The notice is recognised by the object name of its label. If another dialog came up,
        // text would stay empty and the check on it would fail.
        messages.setNextDialog([&](QObject &dialog) {
            if (auto *label = dialog.findChild<QLabel *>(QStringLiteral("lblAbsent")))
                text = label->text();
            return 0;
        });
        // The callback answers 0 and the launch still gives 2, so the cancel result comes from the
        // module and not from the answer.
        EXPECT_EQ(LaunchModule(dm, QString::fromLatin1(name), 1, {}), 2) << name;
        EXPECT_TRUE(text.contains(QStringLiteral("このプログラムには含まれていません"))) << name;
    }
}

// The same new name and update lock are entered in both cases; the state of the data set decides
// whether they are stored. The result is checked in the grid, the catalogue, the information file
// and, when stored, the company database.
TEST_F(DataSentakuBoxTest, InformationStoresTheNewListNameOnlyWhileTheDataSetMayBeUsed)
{
    addStandardRows();
    const QString folder = dataFolder(QStringLiteral("0001"));
    // The order of the cases matters. The first must leave the name and lock unchanged, and the
    // second then changes them for good; the other way round, the first case would find a
    // catalogue that no longer has its original name.
    const struct Case {
        const char *what;
        int status;     // of the data set when 情報 is pressed
        bool clear;     // "データの状態をクリアする" ticked
        bool nameKept;  // the new name is stored
    } cases[] = {
        // The state is checked before the status is cleared: the name of this visit goes.
        {"a data set left in use, its status cleared", DataStatusInUse, true, false},
        {"a free data set", DataStatusFree, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDataInfomation info(dm);
        TDataInfomationRec rec;
        // The whole record is read first, so that the write below changes the status and its
        // operator and carries the other values over.
        ASSERT_EQ(info.ReadDataInfo(folder, rec), 1);
        rec.Status = c.status;
        // The data set is marked as held by the current operator, and even so the new name must
        // not be stored while the mark is there.
        rec.StatusOpCode = ctx.settings().OperatorCode;
        info.WriteIniFile(folder, QStringLiteral("DATASTS"), rec);
        // The name in the information file is kept separately, since it need not equal the
        // catalogue's list name; the file is compared with this value when nothing is stored.
        const QString oldName = rec.DataListName;
        const QString newName = QStringLiteral("トルメア商事（%1）").arg(c.status);

        QString shownName;
        launch(kWizardParams, [&](TDataSentakuBox &box) {
            // Looked up by slot number because the name is the thing this test changes.
            const int slotOne = [&] {
                for (int r = 0; r < grid(box)->rowCount(); ++r)
                    if (grid(box)->item(r, TDataSentakuBox::ColNo)->text() == QStringLiteral("1"))
                        return r;
                return -1;
            }();
            EXPECT_GE(slotOne, 0);
            grid(box)->setCurrentCell(slotOne, TDataSentakuBox::ColCode);
            messages.setNextDialog([&](QObject &dialog) {
                // The reference cast throws if the object is not a QDialog. The step down to the
                // concrete class is not checked at run time, so the answers must be registered in
                // the order in which the dialogs open.
                auto &detail = static_cast<TDataSyosaiInfoBox &>(dynamic_cast<QDialog &>(dialog));
                // Shown first because the next checks ask a child widget whether it is visible.
                detail.show();
                EXPECT_EQ(detail.windowTitle(), QStringLiteral("データの詳細情報"));
                // The box for clearing the status is offered for the data set in use and hidden
                // for the free one.
                EXPECT_EQ(ui<QCheckBox>(detail, "chkStatusClear")->isVisible(), c.clear);
                ui<QCheckBox>(detail, "chkStatusClear")->setChecked(c.clear);
                ui<QLineEdit>(detail, "txtListName")->setText(newName);
                // Ticked in both cases, so UPDATE_LOCK in the catalogue tells whether this visit
                // was stored, independently of the name.
                ui<QCheckBox>(detail, "chkUpdateLock")->setChecked(true);
                ui<QPushButton>(detail, "btnOK")->click();
                return detail.result();
            });
            ui<QPushButton>(box, "btnDataInfo")->click();
            // Read after the detail dialog has closed, so it is what the refreshed grid shows for
            // the current row.
            shownName = grid(box)->item(grid(box)->currentRow(), TDataSentakuBox::ColName)->text();
            QTest::keyClick(&box, Qt::Key_Escape);
            return box.result();
        });
        const QString expected = c.nameKept ? newName : QStringLiteral("株式会社トルメア商事");
        EXPECT_EQ(shownName, expected);
        fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
        const auto row = queryRow(db, QStringLiteral("SELECT ENTTEXT, UPDATE_LOCK FROM DATALIST WHERE REC=1"));
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->at(0).toString(), expected);
        EXPECT_EQ(row->at(1).toInt(), c.nameKept ? 1 : 0);
        const platform::ProfileFile ini(infoFile(folder));
        EXPECT_EQ(ini.readString(u"DATAINFO", u"DATALISTNAME"), c.nameKept ? newName : oldName);
        // Free at the end of both cases: in the first because the status was cleared, in the
        // second because it was free before. The default of -1 would expose a missing entry.
        EXPECT_EQ(ini.readInteger(u"DATASTS", u"STATUS", -1), DataStatusFree);
        if (c.nameKept) {
            fb::Attachment company = fb::Attachment::open(folder + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
            // A stored name also has to reach the company's own database, so that the catalogue
            // and the data set agree.
            EXPECT_EQ(queryRow(company, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"))->at(0).toString(), newName);
        }
    }
}

// ---------------------------------------------------------------------------------
// The source-data step around the dialog: choosing, opening and checking a data set.

#include "context/AppContext.h"
#include "export/HojinZeiGenkaDataExport.h"
#include "steps/SourceDataSelection.h"

namespace {

// Runs the wizard step around the dialog. answerDialog prepares the operator's choice, SelectData
// opens the dialog and then the chosen data set, and status reads the use mark left in the
// information file.
class SourceDataStep : public DataSentakuBoxTest {
protected:
    void SetUp() override
    {
        DataSentakuBoxTest::SetUp();
        // Set before the exporter and the step are created, so anything they look up through this
        // variable falls in the test's own directory.
        qputenv("TORMEA_COMMON_APPDATA", tmp.filePath(QStringLiteral("appdata")).toLocal8Bit());
        RegisterProgramModules(ctx);
        ASSERT_TRUE(ctx.dm().Def.fnAccDefConnected());
        // The exporter must exist before the step, which is built on a reference to it.
        exporter = std::make_unique<THojinZeiGenkaDataExport>(ctx.appInfo(), QString(), QString(), 0);
        step = std::make_unique<steps::TSourceDataSelection>(ctx, *exporter);
        addStandardRows();
        // The step checks the version inside the company database, not the one in the catalogue.
        // The two are made equal here, and the test for old versions sets them apart again.
        setVersion(QStringLiteral("0001"), 10, 2, 0);
        setVersion(QStringLiteral("0002"), 10, 0, 0);
    }
    void TearDown() override
    {
        // Only a data set the step holds is released (a release without one would mark
        // the current folder's information file).
        const bool connected = step && step->DataConnected;
        // The step goes before the exporter it refers to.
        step.reset();
        if (ctx.hasDataModule()) {
            if (connected)
                ctx.dm().AccDatRelease(ctx.settings().DataPath, true, false);
            ctx.dm().Def.IBDatabaseDEF.detach();
        }
        exporter.reset();
        // The variable belongs to the whole process, so it is removed to keep later tests from
        // seeing this test's directory.
        qunsetenv("TORMEA_COMMON_APPDATA");
        DataSentakuBoxTest::TearDown();
    }

    void setVersion(const QString &slot, int major, int minor1, int minor2)
    {
        fb::Attachment db = fb::Attachment::open(dataFolder(slot) + QStringLiteral("/tmacc.fdb"), fbtest::embeddedParams());
        execSql(db, QStringLiteral("UPDATE ACCVERSION SET MAJOR=:A, MINOR1=:B, MINOR2=:C WHERE REC=1"),
                {{QStringLiteral("A"), qint64(major)}, {QStringLiteral("B"), qint64(minor1)}, {QStringLiteral("C"), qint64(minor2)}});
    }

    // The next run of the dialog chooses the row of name, or presses ESC when name is empty.
    void answerDialog(const QString &name)
    {
        // name is captured by value: the callback runs during a later SelectData, when the
        // argument of answerDialog may no longer exist.
        messages.setNextDialog([name](QObject &dialog) {
            auto &box = static_cast<TDataSentakuBox &>(dynamic_cast<QDialog &>(dialog));
            box.show();
            if (name.isEmpty()) {
                QTest::keyClick(&box, Qt::Key_Escape);
            } else {
                grid(box)->setCurrentCell(rowOf(box, name), TDataSentakuBox::ColCode);
                QTest::keyClick(grid(box), Qt::Key_Return);
            }
            return box.result();
        });
    }

    // Reads the mark from the file itself and not through the step. The result is -1 if the entry
    // is missing, so a missing mark does not pass for a state.
    int status(const QString &slot) const
    {
        return platform::ProfileFile(dataFolder(slot) + QStringLiteral("/tmacc.ini")).readInteger(u"DATASTS", u"STATUS", -1);
    }

    std::unique_ptr<THojinZeiGenkaDataExport> exporter;
    std::unique_ptr<steps::TSourceDataSelection> step;
    QString chosen; ///< the data set the step holds, as the wizard keeps it
};

} // namespace

// With no earlier data set there is nothing to return to: the path, the wizard's copy and the
// connection all stay empty, and no message is shown.
TEST_F(SourceDataStep, AFirstSelectionCancelledLeavesNoDataChosen)
{
    answerDialog(QString());
    EXPECT_FALSE(step->SelectData(chosen));
    EXPECT_TRUE(ctx.settings().DataPath.isEmpty());
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(step->DataConnected);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

// Opening the dialog for another choice must not cost the operator the data set already open.
// After the cancel it has to be connected again and marked in use.
TEST_F(SourceDataStep, ASecondSelectionCancelledOpensTheEarlierDataAgainWithItsUseMark)
{
    answerDialog(QStringLiteral("株式会社トルメア商事"));
    ASSERT_TRUE(step->SelectData(chosen)) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(step->DataConnected);
    EXPECT_EQ(status(QStringLiteral("0001")), DataStatusInUse);
    EXPECT_EQ(step->InfoLines().value(0), QStringLiteral("データ区分=法人"));
    // The catalogue calls this company by another name, so the line shown comes from the company
    // database and not from the list.
    EXPECT_EQ(step->InfoLines().value(1), QStringLiteral("会社名=株式会社テスト商事"));

    answerDialog(QString());
    // False means that no new choice was made, not that nothing is open. The checks below show the
    // earlier data set still connected, so callers have to look at DataConnected for that.
    EXPECT_FALSE(step->SelectData(chosen));
    EXPECT_EQ(ctx.settings().DataPath, dataFolder(QStringLiteral("0001")));
    EXPECT_EQ(chosen, dataFolder(QStringLiteral("0001")));
    EXPECT_TRUE(step->DataConnected);
    EXPECT_EQ(status(QStringLiteral("0001")), DataStatusInUse);
    EXPECT_TRUE(ctx.dm().Dat.IBDatabaseDAT.isConnected());
}

// A medical corporation is listed on page 2 with its company name, as a corporation is.
TEST_F(SourceDataStep, AMedicalCorporationIsListedWithItsCompanyName)
{
    {
        // The inner block ends this connection before the step opens the same database.
        fb::Attachment db = fb::Attachment::open(dataFolder(QStringLiteral("0002")) + QStringLiteral("/tmacc.fdb"),
                                                 fbtest::embeddedParams());
        // Kind and company name are changed in the company database itself, because the
        // information lines are built from there.
        execSql(db, QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=3, CODETYPE=1, SHOUGOU=:S WHERE REC=1"),
                {{QStringLiteral("S"), QStringLiteral("医療法人さくら会")}});
    }
    answerDialog(QStringLiteral("医療法人さくら会"));
    ASSERT_TRUE(step->SelectData(chosen)) << messages.texts().join(u'|').toStdString();
    const QStringList lines = step->InfoLines();
    // An ASSERT, since the two lines are accessed by index right after it.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("データ区分=医療法人"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1].toStdString(), "会社名=医療法人さくら会");
}

// The catalogue and the database disagree on the version, and the database must decide: 9.5.1 is
// below the required 10.0.0.
TEST_F(SourceDataStep, AnOldDataVersionIsRefusedNamingTheRequiredVersion)
{
    setVersion(QStringLiteral("0002"), 9, 5, 1); // the catalogue still says 10
    answerDialog(QStringLiteral("医療法人さくら会"));
    // Cancel declines another choice, so the single prepared dialog answer is enough.
    messages.answers.push_back(platform::MessageResult::Cancel);
    EXPECT_FALSE(step->SelectData(chosen));
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_TRUE(messages.shown.back().text.startsWith(
        QStringLiteral("このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:10.0.0以降のデータを選択して下さい。")))
        << messages.shown.back().text.toStdString();
    EXPECT_TRUE(ctx.settings().DataPath.isEmpty());
    EXPECT_FALSE(step->DataConnected);
    // The refused data set must not be left marked as in use, or the next attempt to open it would
    // be turned away.
    EXPECT_EQ(status(QStringLiteral("0002")), DataStatusFree);
}

// The right is checked after the dialog has closed. Ok to the question opens the dialog a second
// time, and the second answer leaves it with Escape.
TEST_F(SourceDataStep, AnOperatorWithoutTheRightIsRefusedAndMayChooseAgain)
{
    ctx.settings().JobLevel = 1; // no right on data sets without permissions
    // Answers are used in the order in which they are registered: first the row without
    // permission, then Escape.
    answerDialog(QStringLiteral("株式会社トルメア商事"));
    answerDialog(QStringLiteral(""));
    messages.answers.push_back(platform::MessageResult::Ok); // choose again
    EXPECT_FALSE(step->SelectData(chosen));
    EXPECT_TRUE(messages.texts().contains(
        QStringLiteral("このデータを扱う権限がありません。\rデータ選択画面を開き、別のデータを選択しますか？\r")))
        << messages.texts().join(u'|').toStdString();
    // Two runs prove that Ok really led back to the dialog.
    EXPECT_EQ(messages.dialogsRun.size(), 2);
    EXPECT_FALSE(step->DataConnected);
    EXPECT_EQ(status(QStringLiteral("0001")), DataStatusFree);
}

// ---------------------------------------------------------------------------------
// Shared data sets in LOCAL mode: the buttons "共有取得" and "共有保管", the assignment of
// a shared data set to an empty row through the shared data selection, and F4.

#include "SharedDataTestSupport.h"
#include "dialogs/ServerSentakuBox.h"

using sharedtest::SharedFolder;

namespace {

// Adds a shared folder to the dialog fixture. A test first creates a row with addRow and then
// points it at the share with markShared; slot reads the stored row back after the dialog has
// closed.
class SharedDataRows : public DataSentakuBoxTest {
protected:
    void SetUp() override
    {
        DataSentakuBoxTest::SetUp();
        // Runs after the base SetUp because it changes the settings prepared there.
        share.install(ctx.settings(), tmp.path());
    }

    // Slot rec becomes a shared row of folder.
    void markShared(int rec, const QString &folder, int fetched = 0, int broken = 0)
    {
        // An UPDATE, so the row must already exist; without it nothing would be changed. PASNAME
        // now names the shared folder in place of the local one, KYOYULOCK tells whether the data
        // set is fetched, and DATA_STATUS whether it is broken.
        fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
        execSql(db, QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, PASNAME=:P, KYOYULOCK=:K, DATA_STATUS=:B WHERE REC=:R"),
                {{QStringLiteral("P"), folder},
                 {QStringLiteral("K"), qint64(fetched)},
                 {QStringLiteral("B"), qint64(broken)},
                 {QStringLiteral("R"), qint64(rec)}});
    }
    // Columns by index: 0 the list name, 1 NETDRIVE, 2 PASNAME, 3 KYOYULOCK. The result is empty
    // when the slot has no row, so callers test it before reading.
    std::optional<fb::Row> slot(int rec)
    {
        fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
        return queryRow(db, QStringLiteral("SELECT ENTTEXT, NETDRIVE, PASNAME, KYOYULOCK FROM DATALIST WHERE REC=:R"),
                        {{QStringLiteral("R"), qint64(rec)}});
    }
    // Found by slot number, because shared rows in these tests may have the same name. Gives -1
    // when the slot is not listed.
    static int rowOfSlot(const TDataSentakuBox &box, int rec)
    {
        for (int r = 0; r < grid(box)->rowCount(); ++r)
            if (grid(box)->item(r, TDataSentakuBox::ColNo)->text() == QString::number(rec))
                return r;
        return -1;
    }

    SharedFolder share;
};

} // namespace

// Walks the cursor over one row of each state and compares the fetch button, the store button and
// the F12 caption with a table.
TEST_F(SharedDataRows, TheButtonsFollowTheCurrentRowUnlessTheTransferIsAutomatic)
{
    addStandardRows(); // slot 5 is empty
    // The three rows share name, kind and code, so any difference between them comes from the
    // flags set by markShared.
    for (int rec : {6, 7, 8})
        addRow({rec, u"共有商事", 1, 1, 10, 0, 0, "S001"});
    // This row has a name but kind 0, and the dialog is expected to treat it as empty: both
    // buttons disabled and F12 bare.
    addRow({9, u"空き領域", 0, 0, 0, 0, 0, ""});
    markShared(6, share.folder(QStringLiteral("sv0006")));
    markShared(7, share.folder(QStringLiteral("sv0007")), 1);
    markShared(8, share.folder(QStringLiteral("sv0008")), 1, 1);
    markShared(9, share.folder(QStringLiteral("sv0009")));
    const struct {
        int rec;
        bool down, up;
        const char *f12;
    } cases[] = {
        {1, false, false, "F12:選択"}, // local data
        {5, true, false, "F12:選択"},  // empty local row: assign a shared data set
        {6, true, false, "F12:"},      // on the shared side: fetch first
        {7, false, true, "F12:選択"},  // fetched: store back
        {8, false, false, "F12:"},     // fetched but broken
        {9, false, false, "F12:"},     // an empty shared row
    };
    QStringList states, expected;
    bool upKeptWhenAutomatic = false;
    launch(QStringLiteral("SyoriType=3"), [&](TDataSentakuBox &box) {
        for (const auto &c : cases) {
            grid(box)->setCurrentCell(rowOfSlot(box, c.rec), TDataSentakuBox::ColCode);
            // One string per row: slot number, fetch button, store button, F12 caption. Slot 7
            // gives "7:01 F12:選択". Comparing whole lists shows every deviating row in a single
            // failure message.
            states << QStringLiteral("%1:%2%3 %4")
                          .arg(c.rec)
                          .arg(ui<QPushButton>(box, "btnKyoyuDataDown")->isEnabled())
                          .arg(ui<QPushButton>(box, "btnKyoyuDataUp")->isEnabled())
                          .arg(keyRow(box)[TDataSentakuBox::F12]->text());
            expected << QStringLiteral("%1:%2%3 %4").arg(c.rec).arg(c.down).arg(c.up).arg(QString::fromUtf8(c.f12));
        }
        // With the automatic transfer the buttons stay as they were.
        grid(box)->setCurrentCell(rowOfSlot(box, 7), TDataSentakuBox::ColCode);
        // Clicked on slot 7, where the store button is enabled. The move to slot 1 would normally
        // disable it, so finding it still enabled shows that the buttons no longer follow the row.
        ui<QCheckBox>(box, "cboxKyoyuDataAuto")->click();
        grid(box)->setCurrentCell(rowOfSlot(box, 1), TDataSentakuBox::ColCode);
        upKeptWhenAutomatic = ui<QPushButton>(box, "btnKyoyuDataUp")->isEnabled();
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(states, expected);
    EXPECT_TRUE(upKeptWhenAutomatic);
    // Ticking the box has to reach the settings too, not just the dialog.
    EXPECT_TRUE(ctx.settings().SharedAutoStore);
}

// One click carries out the whole chain: the selection hides, the shared dialog opens, the chosen
// data set is written into slot 5 and then fetched into the working folder.
TEST_F(SharedDataRows, FetchOnAnEmptyRowOpensTheSharedDialogAndAssignsTheChosenDataSet)
{
    addStandardRows();
    const QString folder =
        share.addDataSet(dm, QStringLiteral("sv0001"), {.shougou = QStringLiteral("株式会社共有商事"), .totalSiwake = 3});
    // The data set used last is another row: the cursor must not go back to it.
    ctx.settings().DataPath = dataFolder(QStringLiteral("0001"));
    bool hiddenMeanwhile = false, shownAgain = false;
    QString rowName;
    launch(QStringLiteral("SyoriType=3"), [&](TDataSentakuBox &box) {
        // Registered from inside the outer callback, so it answers the shared dialog that the
        // button opens. Capturing box by reference works because the outer dialog is still
        // running.
        messages.setNextDialog([&](QObject &dialog) {
            auto &shared = static_cast<TServerSentakuBox &>(dynamic_cast<QDialog &>(dialog));
            // Looked at while the shared dialog is up; by the time the click returns, the
            // selection is visible again.
            hiddenMeanwhile = !box.isVisible();
            shared.show();
            QTest::keyClick(grid(shared), Qt::Key_Return); // the only row
            return shared.result();
        });
        grid(box)->setCurrentCell(rowOfSlot(box, 5), TDataSentakuBox::ColCode);
        ui<QPushButton>(box, "btnKyoyuDataDown")->click();
        shownAgain = box.isVisible();
        rowName = grid(box)->item(grid(box)->currentRow(), TDataSentakuBox::ColName)->text();
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    EXPECT_TRUE(messages.dialogsRun.contains(QStringLiteral("ServerSentakuBox"))) << messages.dialogsRun.join(u',').toStdString();
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(rowName, QStringLiteral("株式会社共有商事"));
    EXPECT_EQ(ctx.settings().SharedDrive, QStringLiteral("S"));
    const auto row = slot(5);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->at(0).toString(), QStringLiteral("株式会社共有商事"));
    EXPECT_EQ(row->at(1).toInt(), 1);
    EXPECT_EQ(row->at(2).toString(), folder);
    // The data set came into the slot's working folder and is held by this operator.
    EXPECT_EQ(row->at(3).toInt(), 1) << messages.texts().join(u'|').toStdString();
    // The database file in the slot's working folder proves that the data was really copied and
    // not merely assigned.
    EXPECT_TRUE(QFileInfo(ctx.settings().SystemDataFolder + QStringLiteral("/0005/tmacc.fdb")).isFile());
    EXPECT_EQ(SharedFolder::infoValue(folder, u"SHARE_STATUS"), ShareStatusFetched);
}

// Answers No and then Yes to the same question. The row has to survive the No, otherwise the
// second F4 would have nothing to take back.
TEST_F(SharedDataRows, F4TakesBackTheAssignmentOfASharedRowAfterConfirmation)
{
    addStandardRows();
    addRow({6, u"共有商事", 1, 1, 10, 0, 0, "S001"});
    markShared(6, share.folder(QStringLiteral("sv0006")));
    QStringList captions;
    launch(QStringLiteral("SyoriType=0"), [&](TDataSentakuBox &box) {
        grid(box)->setCurrentCell(rowOfSlot(box, 1), TDataSentakuBox::ColCode);
        // F4 is bare on a local row; it gets its caption when the cursor reaches the shared one.
        captions << keyRow(box)[TDataSentakuBox::F4]->text();
        grid(box)->setCurrentCell(rowOfSlot(box, 6), TDataSentakuBox::ColCode);
        captions << keyRow(box)[TDataSentakuBox::F4]->text();
        messages.answers.push_back(platform::MessageResult::No);
        QTest::keyClick(&box, Qt::Key_F4);
        messages.answers.push_back(platform::MessageResult::Yes);
        QTest::keyClick(&box, Qt::Key_F4);
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(captions, QStringList({QStringLiteral("F4:"), QStringLiteral("F4:割当解除")}));
    // Counted as 2 because the question must come again after the No.
    EXPECT_EQ(messages.texts().count(QStringLiteral("選択した共有データの割り当てを解除します。\rよろしいですか？")), 2);
    const auto row = slot(6);
    ASSERT_TRUE(row);
    // The row itself remains: it is emptied, becomes local again, and its path returns to the
    // slot's own working folder.
    EXPECT_EQ(row->at(0).toString(), QString());
    EXPECT_EQ(row->at(1).toInt(), 0);
    EXPECT_EQ(row->at(2).toString(), ctx.settings().SystemDataFolder + QStringLiteral("/0006"));
}

TEST_F(SharedDataRows, FetchAndStoreOnASharedRowCarryTheDataSetBothWays)
{
    addStandardRows();
    const QString folder = share.addDataSet(dm, QStringLiteral("sv0001"), {.shougou = QStringLiteral("株式会社共有商事")});
    addRow({6, u"株式会社共有商事", 1, 1, 10, 0, 0, "S001"});
    markShared(6, folder);
    const QString working = ctx.settings().SystemDataFolder + QStringLiteral("/0006");
    QStringList states;
    launch(QStringLiteral("SyoriType=3"), [&](TDataSentakuBox &box) {
        // Records the row as fetch button, store button, fetched column and icon: "10 0 *" is a
        // row on the shared side, "01 1 -" one fetched here. The row is looked up each time
        // because each transfer may reload the list.
        const auto note = [&] {
            const int row = rowOfSlot(box, 6);
            const bool icon = !grid(box)->item(row, TDataSentakuBox::ColShared)->icon().isNull();
            states << QStringLiteral("%1%2 %3 %4")
                          .arg(ui<QPushButton>(box, "btnKyoyuDataDown")->isEnabled())
                          .arg(ui<QPushButton>(box, "btnKyoyuDataUp")->isEnabled())
                          .arg(grid(box)->item(row, TDataSentakuBox::ColFetched)->text())
                          .arg(icon ? QStringLiteral("*") : QStringLiteral("-"));
        };
        grid(box)->setCurrentCell(rowOfSlot(box, 6), TDataSentakuBox::ColCode);
        note();
        ui<QPushButton>(box, "btnKyoyuDataDown")->click(); // confirmed with the default answer
        note();
        ui<QPushButton>(box, "btnKyoyuDataUp")->click();
        note();
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    // On the shared side, fetched here (the icon gone), stored back.
    EXPECT_EQ(states, QStringList({"10 0 *", "01 1 -", "10 0 *"}));
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("共有データの取得を行います。よろしいですか？")));
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("共有データの保管を行います。よろしいですか？")));
    EXPECT_TRUE(messages.progressTexts.contains(QStringLiteral("共有データ受信中|共有データから受信中…")));
    EXPECT_TRUE(messages.progressTexts.contains(QStringLiteral("共有データ送信中|共有データへ送信中…")));
    // Storing back returns the hold on the data set but leaves the working copy in its folder.
    EXPECT_TRUE(QFileInfo(working + QStringLiteral("/tmacc.fdb")).isFile());
    EXPECT_EQ(SharedFolder::infoValue(folder, u"SHARE_STATUS"), ShareStatusShared);
    EXPECT_EQ(slot(6)->at(3).toInt(), 0);
}

// The refresh must tell a share that cannot be reached from data that is really gone. Slot 7
// points to a folder that does not exist and stays assigned; the folder of slot 8 exists without a
// database, so that slot is emptied.
TEST_F(SharedDataRows, RefreshKeepsSharedRowsAssignedAndEmptiesOnlyWhatIsGone)
{
    addStandardRows();
    // 6: on the shared side; 7: its share is away; 8: its shared folder lost the data.
    const QString held = share.addDataSet(dm, QStringLiteral("sv0006"), {.shougou = QStringLiteral("株式会社共有商事")});
    addRow({6, u"株式会社共有商事", 1, 1, 10, 0, 0, "S006"});
    markShared(6, held);
    addRow({7, u"遠隔商事", 1, 1, 10, 0, 0, "S007"});
    markShared(7, share.folder(QStringLiteral("sv0007")));
    addRow({8, u"消失商事", 1, 1, 10, 0, 0, "S008"});
    QDir().mkpath(share.folder(QStringLiteral("sv0008")));
    markShared(8, share.folder(QStringLiteral("sv0008")));
    launch(QStringLiteral("SyoriType=0"), [&](TDataSentakuBox &box) {
        // Answers the question asked before the refresh starts.
        messages.answers.push_back(platform::MessageResult::Yes);
        ui<QPushButton>(box, "btnListUpdate")->click();
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    EXPECT_EQ(messages.cancellableProgress, QStringList({QStringLiteral("更新中")}));
    const auto stillShared = slot(6);
    ASSERT_TRUE(stillShared);
    EXPECT_EQ(stillShared->at(0).toString(), QStringLiteral("株式会社共有商事"));
    EXPECT_EQ(stillShared->at(1).toInt(), 1);
    EXPECT_EQ(stillShared->at(2).toString(), held);
    const auto away = slot(7);
    ASSERT_TRUE(away);
    EXPECT_EQ(away->at(0).toString(), QStringLiteral("遠隔商事"));
    EXPECT_EQ(away->at(1).toInt(), 1);
    EXPECT_EQ(away->at(2).toString(), share.folder(QStringLiteral("sv0007")));
    // Emptied into a local slot of its own working folder, never pointing at the share.
    const auto gone = slot(8);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->at(0).toString(), QString());
    EXPECT_EQ(gone->at(1).toInt(), 0);
    EXPECT_EQ(gone->at(2).toString(), ctx.settings().SystemDataFolder + QStringLiteral("/0008"));
}

// The same operator works at two computers of the office: while the other computer
// holds the shared data set (its claim in the shared folder, the shared side marked
// fetched by this operator's code), "更新" here keeps the row assigned to the shared
// folder and does not take it for fetched by this computer.
TEST_F(SharedDataRows, RefreshWhileAnotherComputerHoldsTheDataSetKeepsTheRowAssignedAndNotFetchedHere)
{
    addStandardRows();
    const QString held = share.addDataSet(dm, QStringLiteral("sv0006"), {.shougou = QStringLiteral("株式会社共有商事")});
    {
        // The block closes the information file and the claim file before the dialog reads the
        // shared folder.
        platform::ProfileFile info(held + QStringLiteral("/tmacc.ini"));
        info.writeInteger(u"DATASTS", u"SHARE_STATUS", ShareStatusFetched);
        // The same operator code as here, so the code alone cannot tell which computer holds the
        // data set.
        info.writeString(u"DATASTS", u"SHARE_OPCODE", QString::number(ctx.settings().OperatorCode));
        info.writeString(u"DATASTS", u"SHARE_OPERATOR", QStringLiteral("管理者"));
        ASSERT_TRUE(info.flush());
        QFile claim(held + QStringLiteral("/.tmacc-holder"));
        ASSERT_TRUE(claim.open(QIODevice::WriteOnly));
        // The claim names another computer and a local folder outside this installation; these are
        // what set it apart from a claim made here.
        claim.write(QStringLiteral("PCNAME=pc-other\nPROCESSID=4242\nPROCESSSTART=boot/4242\nLOCALFOLDER=/home/other/data/0006\nOPCODE=%1\n"
                                   "OPERATOR=管理者\nPHASE=held\nTIME=2025/01/01 09:00:00\nTOKEN=abc\n")
                        .arg(ctx.settings().OperatorCode)
                        .toUtf8());
    }
    addRow({6, u"株式会社共有商事", 1, 1, 10, 0, 0, "S006"});
    markShared(6, held);
    launch(QStringLiteral("SyoriType=0"), [&](TDataSentakuBox &box) {
        messages.answers.push_back(platform::MessageResult::Yes);
        ui<QPushButton>(box, "btnListUpdate")->click();
        QTest::keyClick(&box, Qt::Key_Escape);
        return box.result();
    });
    const auto row = slot(6);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->at(0).toString(), QStringLiteral("株式会社共有商事"));
    EXPECT_EQ(row->at(1).toInt(), 1);
    EXPECT_EQ(row->at(2).toString(), held);
    // Zero although the shared side says fetched: KYOYULOCK in this catalogue describes this
    // computer only.
    EXPECT_EQ(row->at(3).toInt(), 0) << "taken for fetched here while another computer holds it";
}

// Choosing a shared row that is still on the shared side: without the automatic transfer
// its F12 is bare and nothing is chosen; with it, the row is chosen as it is (nothing in
// its working folder yet), its working folder in DataPath and its shared folder in
// SelectedSharePath, for the caller to fetch.
TEST_F(SharedDataRows, ARowOnTheSharedSideIsChosenForTheCallerToFetchOnlyWithTheAutomaticTransfer)
{
    const QString working = ctx.settings().SystemDataFolder + QStringLiteral("/0006");
    // Both settings run against the same slot, so each pass builds row 6 and its share anew and
    // removes them at the end.
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic" : "by hand");
        const QString folder = share.addDataSet(dm, QStringLiteral("sv0006"), {.shougou = QStringLiteral("株式会社共有商事")});
        addRow({6, u"株式会社共有商事", 1, 1, 10, 2, 0, "S006"});
        markShared(6, folder);
        // The data set that addRow creates lies in another folder than the working folder. This
        // makes sure that there is no local copy the dialog could pick up.
        ASSERT_FALSE(QFileInfo::exists(working + QStringLiteral("/tmacc.fdb")));
        ctx.settings().SharedAutoStore = automatic;
        // Both paths are emptied so that a value left from elsewhere cannot pass for the result of
        // this run.
        ctx.settings().DataPath.clear();
        ctx.settings().SelectedSharePath.clear();
        // messages gathers over the whole test, so it is cleared for the check that this pass
        // shows none.
        messages.shown.clear();
        bool stayed = false;
        const int result = launch(kWizardParams, [&](TDataSentakuBox &box) {
            grid(box)->setCurrentCell(rowOfSlot(box, 6), TDataSentakuBox::ColCode);
            box.Selection();
            stayed = box.isVisible() && box.result() != QDialog::Accepted;
            // With the automatic transfer the dialog has already closed by itself; Escape is
            // needed only when it stayed open.
            if (stayed)
                QTest::keyClick(&box, Qt::Key_Escape);
            return box.result();
        });
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
        if (automatic) {
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(stayed);
            EXPECT_EQ(ctx.settings().DataPath.toStdString(), working.toStdString());
            EXPECT_EQ(ctx.settings().SelectedSharePath.toStdString(), folder.toStdString());
        } else {
            EXPECT_EQ(result, 2);
            EXPECT_TRUE(stayed);
            EXPECT_TRUE(ctx.settings().DataPath.isEmpty()) << ctx.settings().DataPath.toStdString();
        }
        // Without this clean-up the second pass would insert REC 6 again and find the folders of
        // the first.
        fb::Attachment db = fb::Attachment::open(systemDatabase(), fbtest::embeddedParams());
        execSql(db, QStringLiteral("DELETE FROM DATALIST WHERE REC=6"), {});
        QDir(folder).removeRecursively();
        QDir(dataFolder(QStringLiteral("0006"))).removeRecursively();
    }
}
