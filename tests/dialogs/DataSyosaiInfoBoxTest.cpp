// The data detail dialog on real company data sets (embedded engine): its rules for
// each state of a data set, the texts of its fields, the empty list name, F7 with the
// Japanese input of the list-name edit, and the rebuild started from it.

#include "dialogs/DialogControls.h"
#include "datastore/DatastoreTestSupport.h"
#include "context/AppContext.h"
#include "datastore/DataInfomation.h"
#include "dialogs/DataSyosaiInfoBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace dstest;
using platform::MessageResult;

namespace {

// The F7 caption while a rebuild is on offer. When it is not, the key keeps its place but shows
// just "F7:", so the tests tell the two states apart by the caption.
const QString kRebuild = QStringLiteral("F7:再構築");

// Each test follows one path: SetUp makes a data set and fills input, the test changes the status
// or the information file on disk, and open() builds a dialog that loads them. A change made after
// open() is not seen by a dialog already loaded, so tests open another one.
class DataSyosaiInfoBoxTest : public LocalInstallation {
protected:
    void SetUp() override
    {
        LocalInstallation::SetUp();
        // The data module already exists at this point, because the member initializer of dm ran
        // when the fixture was constructed. The settings therefore go in afterwards, but still
        // before the first connection below.
        ctx.settings().DataRootFolder = tmp.path();
        ctx.settings().AppTitle = QStringLiteral("トルメア財務");
        ctx.settings().TempFolder = tmp.filePath(QStringLiteral("temp"));
        QDir().mkpath(ctx.settings().TempFolder);
        // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(dm.Def.fnAccDefConnected()) << messages.texts().join(u'|').toStdString();
        folder = makeDataSet(QStringLiteral("0001"));
        // The information file as the data selection leaves it.
        TDataInfomation info(dm);
        TDataInfomationRec rec;
        // The record itself is dropped. The call is made for the file it leaves behind, and the
        // fixture stops unless the result is 1.
        ASSERT_EQ(info.ReadDataInfo(folder, rec), 1);
        input.Row.Rec = 1;
        input.Row.Shougou = QStringLiteral("株式会社テスト商事");
        // The row's two paths and the input's folder are all the same folder here, so these tests
        // cannot tell which of the three the dialog reads.
        input.Row.PasName = folder;
        input.Row.LocalPath = folder;
        input.Folder = folder;
        input.ListName = QStringLiteral("テスト商事①");
    }
    void TearDown() override
    {
        // The connection opened in SetUp is let go before the base class takes down the
        // installation it belongs to.
        dm.Def.IBDatabaseDEF.detach();
        LocalInstallation::TearDown();
    }

    /// Writes the data status and the operator who caused it.
    void setStatus(int status, int opCode)
    {
        // The status goes straight into the file, past the data module, so a dialog meets it as
        // something left on disk by an earlier session.
        platform::ProfileFile file(infoFile(folder));
        file.writeInteger(u"DATASTS", u"STATUS", status);
        file.writeInteger(u"DATASTS", u"OPCODE", opCode);
        // Unflushed values would not be there for the dialog opened next. A failed ASSERT leaves
        // only this helper, not the test that called it.
        ASSERT_TRUE(file.flush());
    }

    /// Changes the description in the information file.
    void editInfo(const std::function<void(TDataInfomationRec &)> &edit)
    {
        TDataInfomation info(dm);
        TDataInfomationRec rec;
        // The record is read before it is edited, so fields that edit leaves alone are written
        // back with the values just read. Successive calls therefore add up: a posting count set
        // by one call is still there after the next.
        ASSERT_EQ(info.ReadDataInfo(folder, rec), 1);
        edit(rec);
        info.WriteIniFile(folder, QStringLiteral("DATAINFO"), rec);
    }

    /// A shown dialog on the input.
    std::unique_ptr<TDataSyosaiInfoBox> open()
    {
        auto box = std::make_unique<TDataSyosaiInfoBox>(ctx, input);
        // Load() comes before show(), so the checks on visibility and focus see the state that
        // belongs to the data set and not an empty form.
        box->Load();
        box->show();
        box->activateWindow();
        // Qt gives a widget the keyboard focus only in an active window, so the focus and key
        // tests depend on this wait. It is an EXPECT because the function returns a value, which
        // ASSERT does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(box.get()));
        return box;
    }

    // Initialized from ctx of the base class, which is complete before the members of this class
    // are constructed.
    TDM &dm{ctx.createDataModule()};
    QString folder;
    // Passed to the dialog by open(), so a test has to finish its changes to the row before
    // calling that.
    TDataSyosaiInput input;
};

} // namespace

// One dialog per row of the table. Read-only, the clear box, the OK button and F7 are separate
// answers: a broken data set is not read-only and yet has no OK, and a locked one is read-only and
// still offers the rebuild.
TEST_F(DataSyosaiInfoBoxTest, TheStateOfTheDataSetDecidesWhatTheOperatorMayChange)
{
    const struct Case {
        const char *what;
        // A row with netDrive 1 is read-only in the two cases with kyoyuLock 0 and a read-only
        // caller. With kyoyuLock 1 and a caller that allows changes it behaves like an own data
        // set.
        int netDrive, kyoyuLock;
        bool callerReadOnly;
        const char16_t *shougou;
        // Operator 10001 stands for the operator at the dialog and 10002 for somebody else. With
        // status 2 and operator 10002, job level 0 hides the clear box and job level 9 shows it.
        int status, statusOp, jobLevel;
        // okShown is not the opposite of readOnly. The shared row left in use by this operator is
        // read-only, yet OK is shown, because there the status clear can still be chosen and has
        // to be confirmed.
        bool readOnly, clearShown, okShown;
        const char16_t *f7;
    } cases[] = {
        {"own data set, free", 0, 0, false, u"株式会社テスト商事", 1, 0, 0, false, false, true, u"F7:再構築"},
        {"shared row on the shared side", 1, 0, true, u"株式会社テスト商事", 1, 0, 0, true, false, false, u"F7:"},
        {"shared row left in use by this operator", 1, 0, true, u"株式会社テスト商事", 2, 10001, 0, true, true, true, u"F7:"},
        {"fetched shared row", 1, 1, false, u"株式会社テスト商事", 1, 0, 0, false, false, true, u"F7:再構築"},
        {"in use by another operator", 0, 0, false, u"株式会社テスト商事", 2, 10002, 0, false, false, true, u"F7:再構築"},
        {"in use by another, unrestricted operator", 0, 0, false, u"株式会社テスト商事", 2, 10002, 9, false, true, true,
         u"F7:再構築"},
        {"locked by another operator", 0, 0, false, u"株式会社テスト商事", 3, 10002, 0, true, false, false, u"F7:再構築"},
        {"broken", 0, 0, false, u"株式会社テスト商事", 10, 10001, 9, false, false, false, u"F7:再構築"},
        {"a row without a company", 0, 0, false, u"", 1, 0, 0, true, false, false, u"F7:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Input, settings and status file outlive the loop pass, so each pass sets every one of
        // them again. A value left out would come from the row before.
        input.Row.NetDrive = c.netDrive;
        input.Row.KyoyuLock = c.kyoyuLock;
        input.ReadOnly = c.callerReadOnly;
        input.Row.Shougou = QString::fromUtf16(c.shougou);
        ctx.settings().JobLevel = c.jobLevel;
        // Has to precede open(), since the dialog takes the status from the file when it loads.
        setStatus(c.status, c.statusOp);
        const auto box = open();
        EXPECT_EQ(box->readOnly(), c.readOnly);
        EXPECT_EQ(ui<QLineEdit>(*box, "txtListName")->isReadOnly(), c.readOnly);
        EXPECT_EQ(ui<QCheckBox>(*box, "chkUpdateLock")->isEnabled(), !c.readOnly);
        EXPECT_EQ(ui<QCheckBox>(*box, "chkStatusClear")->isVisible(), c.clearShown);
        // The box starts unticked even where it is offered; clearing a status takes a deliberate
        // tick.
        EXPECT_FALSE(ui<QCheckBox>(*box, "chkStatusClear")->isChecked());
        EXPECT_EQ(ui<QPushButton>(*box, "btnOK")->isVisible(), c.okShown);
        EXPECT_EQ(keyRow(*box)[TDataSyosaiInfoBox::F7]->text(), QString::fromUtf16(c.f7));
        // Focus: Cancel when read-only, else the list name.
        QWidget *focus = box->focusWidget();
        // The two branches are pointers to different widget classes, so one is cast to QWidget to
        // give the conditional a common type.
        EXPECT_EQ(focus, c.readOnly ? static_cast<QWidget *>(ui<QPushButton>(*box, "btnCancel")) : ui<QLineEdit>(*box, "txtListName"));
    }
}

// The choice is checked twice: ticked in a box the operator can see, and ticked by code in a box
// that is hidden. Only the first may count.
TEST_F(DataSyosaiInfoBoxTest, TheStatusClearChoiceCountsOnlyWhileTheBoxIsShown)
{
    // In use by this operator is one of the states in which the clear box is offered.
    setStatus(DataStatusInUse, 10001);
    auto box = open();
    ASSERT_TRUE(ui<QCheckBox>(*box, "chkStatusClear")->isVisible());
    ui<QCheckBox>(*box, "chkStatusClear")->setChecked(true);
    ui<QCheckBox>(*box, "chkUpdateLock")->setChecked(true);
    ui<QLineEdit>(*box, "txtListName")->setText(QStringLiteral("新しい名前"));
    ui<QPushButton>(*box, "btnOK")->click();
    EXPECT_EQ(box->result(), QDialog::Accepted);
    // The dialog has closed by now, and in Qt the children of a hidden window are not visible. The
    // answer therefore cannot rest on isVisible() at the moment of the call.
    EXPECT_TRUE(box->StatusClear());
    EXPECT_EQ(box->UpdateLock(), 1);
    EXPECT_EQ(box->ListName(), QStringLiteral("新しい名前"));

    // With a free data set the clear box is not offered. The new dialog is built before the
    // assignment destroys the old one.
    setStatus(DataStatusFree, 0);
    box = open();
    ui<QCheckBox>(*box, "chkStatusClear")->setChecked(true); // hidden: never the operator's choice
    EXPECT_FALSE(box->StatusClear());
}

// Three passes over the same data set: a table of kinds, departments and branches, then a record
// with blank fields, then a filled but locked one. The later passes build on what the earlier ones
// wrote.
TEST_F(DataSyosaiInfoBoxTest, TheFieldsDescribeTheDataSet)
{
    ctx.settings().JobLevel = 0;
    const struct Case {
        // The kind depends on both numbers together. Data type 2 with code types 1 to 4 gives four
        // kinds of sole proprietor, while type 1 with code type 2 matches no kind and reads as not
        // set.
        int dataType, codeType;
        const char16_t *kind;
        // The mode decides and the count only fills in the text: mode 1 with 3 departments gives
        // the profit-and-loss wording, mode 2 with 5 the all-accounts wording. Modes 0 and 3 read
        // as not set even with counts of 5 and 1.
        int bumon, bumonCnt;
        const char16_t *bumonText;
        // Only mode 1 shows the count, and it does so even for 0 branches. Modes 0 and 2 read as
        // not set although the count is 4.
        int siten, sitenCnt;
        const char16_t *sitenText;
    } cases[] = {
        {1, 1, u"法人", 1, 3, u"損益のみに3部門設定", 1, 2, u"2支店設定"},
        {2, 1, u"個人(一般)", 2, 5, u"全科目に5部門設定", 0, 4, u"設定なし"},
        {2, 2, u"個人(不動産)", 0, 5, u"設定なし", 2, 4, u"設定なし"},
        {3, 1, u"医療法人", 3, 1, u"設定なし", 1, 0, u"0支店設定"},
        {2, 3, u"個人(クリニック)", 0, 0, u"設定なし", 0, 0, u"設定なし"},
        {2, 4, u"個人(農業)", 0, 0, u"設定なし", 0, 0, u"設定なし"},
        {1, 2, u"設定なし", 0, 0, u"設定なし", 0, 0, u"設定なし"},
        {0, 0, u"設定なし", 0, 0, u"設定なし", 0, 0, u"設定なし"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.kind).toStdString());
        editInfo([&](TDataInfomationRec &rec) {
            rec.DataType = c.dataType;
            rec.CodeType = c.codeType;
            rec.Bumon = c.bumon;
            rec.BumonCnt = c.bumonCnt;
            rec.Siten = c.siten;
            rec.SitenCnt = c.sitenCnt;
        });
        const auto box = open();
        EXPECT_EQ(ui<QLabel>(*box, "lblDataKbn")->text(), QString::fromUtf16(c.kind));
        EXPECT_EQ(ui<QLabel>(*box, "lblBumon")->text(), QString::fromUtf16(c.bumonText));
        EXPECT_EQ(ui<QLabel>(*box, "lblSiten")->text(), QString::fromUtf16(c.sitenText));
    }

    editInfo([](TDataInfomationRec &rec) {
        rec.DataCode.clear();
        rec.Kana.clear();
        rec.Tanto = 0;
        rec.Nendo = 0;
        // Text that is no date. The whole period then reads as not set, although the start date is
        // not touched here.
        rec.Kimatu = QStringLiteral("unreadable");
        rec.Siwake = 1200;
    });
    auto box = open();
    EXPECT_EQ(ui<QLabel>(*box, "lblCode")->text(), QStringLiteral("設定なし"));
    EXPECT_EQ(ui<QLabel>(*box, "lblKana")->text(), QStringLiteral("設定なし"));
    EXPECT_EQ(ui<QLabel>(*box, "lblTanto")->text(), QStringLiteral("設定なし"));
    EXPECT_EQ(ui<QLabel>(*box, "lblNendo")->text(), QStringLiteral("設定なし"));
    EXPECT_EQ(ui<QLabel>(*box, "lblKikan")->text(), QStringLiteral("設定なし"));
    // The count is shown without a thousands separator.
    EXPECT_EQ(ui<QLabel>(*box, "lblSiwake")->text(), QStringLiteral("1200件"));
    EXPECT_EQ(ui<QLabel>(*box, "lblShougou")->text(), QStringLiteral("株式会社テスト商事"));
    EXPECT_EQ(ui<QLabel>(*box, "lblStatus")->text(), QStringLiteral("－"));
    EXPECT_EQ(ui<QLineEdit>(*box, "txtListName")->text(), QStringLiteral("テスト商事①"));
    // The data root is shown under the product's name; the hint tells where it is.
    EXPECT_EQ(ui<QPlainTextEdit>(*box, "txtDataPath")->toPlainText(), QStringLiteral("[トルメア財務のデータ]/DATA/0001"));
    EXPECT_TRUE(ui<QPlainTextEdit>(*box, "txtDataPath")->property("hint").toString().startsWith(folder + QStringLiteral("|データの場所です。")));
    // Hidden while AllDataOpenFlag is not set; the last pass sets the flag to 1 and expects the
    // panel.
    EXPECT_FALSE(ui<QWidget>(*box, "pnlAllData")->isVisible());

    editInfo([](TDataInfomationRec &rec) {
        rec.DataCode = QStringLiteral("A001");
        rec.Tanto = 7;
        rec.Nendo = 12;
        rec.Kishu = QStringLiteral("2024/04/01");
        rec.Kimatu = QStringLiteral("2025/03/31");
        // An unlocked data set with these two values would show the text for 3 departments, as in
        // the table's first row. The dash expected below therefore comes from the lock and not
        // from missing data.
        rec.Bumon = 1;
        rec.BumonCnt = 3;
    });
    setStatus(DataStatusLocked, 10002);
    dm.Def.AllDataOpenFlag = 1;
    box = open();
    // Code, person in charge, term and period stay readable under the lock; the dashes begin with
    // the kana.
    EXPECT_EQ(ui<QLabel>(*box, "lblCode")->text(), QStringLiteral("A001"));
    EXPECT_EQ(ui<QLabel>(*box, "lblTanto")->text(), QStringLiteral("7"));
    EXPECT_EQ(ui<QLabel>(*box, "lblNendo")->text(), QStringLiteral("12期"));
    EXPECT_EQ(ui<QLabel>(*box, "lblKikan")->text(), QStringLiteral("2024/04/01 ～ 2025/03/31"));
    EXPECT_EQ(ui<QLabel>(*box, "lblStatus")->text(), QStringLiteral("データロック中"));
    // A locked data set keeps its details to itself.
    EXPECT_EQ(ui<QLabel>(*box, "lblKana")->text(), QStringLiteral("-"));
    EXPECT_EQ(ui<QLabel>(*box, "lblBumon")->text(), QStringLiteral("-"));
    EXPECT_EQ(ui<QLabel>(*box, "lblSiten")->text(), QStringLiteral("-"));
    // The 1200 postings written earlier are still in the file, so here too it is the lock that
    // hides them.
    EXPECT_EQ(ui<QLabel>(*box, "lblSiwake")->text(), QStringLiteral("-件"));
    EXPECT_TRUE(ui<QWidget>(*box, "pnlAllData")->isVisible());
}

TEST_F(DataSyosaiInfoBoxTest, AnEmptyListNameAsksAndTakesTheCompanyNameWithoutClosing)
{
    auto box = open();
    // Cancel comes first and Ok second, so the name found in the edit after the loop is the work
    // of the second answer.
    for (const MessageResult answer : {MessageResult::Cancel, MessageResult::Ok}) {
        // Ordinary blanks around a full-width one: a name made of nothing but either kind counts
        // as empty.
        ui<QLineEdit>(*box, "txtListName")->setText(QStringLiteral(" 　 "));
        // The answer is queued before the click, because the question is asked and answered inside
        // click().
        messages.answers.push_back(answer);
        ui<QPushButton>(*box, "btnOK")->click();
        EXPECT_TRUE(box->isVisible());
        // Even the answer Ok only fills in the name. Closing takes another press of OK, so the
        // operator sees the name before it is accepted.
        EXPECT_NE(box->result(), QDialog::Accepted);
    }
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown.back().text, QStringLiteral("データリスト名が入力されていません。会社名を設定しますか？"));
    EXPECT_EQ(messages.shown.back().titleWord, QStringLiteral("確認"));
    EXPECT_EQ(ui<QLineEdit>(*box, "txtListName")->text(), QStringLiteral("株式会社テスト商事"));
    ui<QPushButton>(*box, "btnOK")->click();
    EXPECT_EQ(box->result(), QDialog::Accepted);
    EXPECT_EQ(box->ListName(), QStringLiteral("株式会社テスト商事"));
}

// A name Shift-JIS cannot hold (Hangul, typed by a user) is refused in the dialog, with
// the character named in Japanese; the typed text stays for correction, and nothing
// closes.
TEST_F(DataSyosaiInfoBoxTest, ANameShiftJisCannotHoldIsRefusedInTheDialogAndStaysForCorrection)
{
    auto box = open();
    // Three Hangul syllables followed by two kanji that Shift-JIS does hold. The message is
    // expected to name the first syllable with its code point.
    const QString typed = QStringLiteral("테스트商事");
    ui<QLineEdit>(*box, "txtListName")->setText(typed);
    // Return in the edit goes through the default button, so the refusal is tested on the keyboard
    // path as well.
    QTest::keyClick(ui<QLineEdit>(*box, "txtListName"), Qt::Key_Return);
    EXPECT_TRUE(box->isVisible());
    EXPECT_NE(box->result(), QDialog::Accepted);
    EXPECT_EQ(ui<QLineEdit>(*box, "txtListName")->text(), typed);
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(messages.shown.front().kind, platform::MessageKind::Warning);
    EXPECT_TRUE(messages.shown.front().text.contains(QStringLiteral("테 (U+D14C)")))
        << messages.shown.front().text.toStdString();
    EXPECT_TRUE(messages.shown.front().text.startsWith(QStringLiteral("データリスト名に使用できない文字")));
}

// Enter presses the button that has the focus (OK here), and Enter in the list name
// presses OK, the dialog's default.
TEST_F(DataSyosaiInfoBoxTest, EnterPressesTheFocusedButtonAndInTheNameTheDefaultOk)
{
    {
        auto box = open();
        ui<QPushButton>(*box, "btnOK")->setFocus();
        QTest::keyClick(ui<QPushButton>(*box, "btnOK"), Qt::Key_Return);
        EXPECT_EQ(box->result(), QDialog::Accepted);
    }
    {
        auto box = open();
        ui<QPushButton>(*box, "btnCancel")->setFocus();
        // The Enter key of the numeric pad is a different key code in Qt from Return and comes
        // with the keypad modifier. It has to press the focused Cancel and not the default OK.
        QTest::keyClick(ui<QPushButton>(*box, "btnCancel"), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(box->result(), QDialog::Rejected);
        EXPECT_FALSE(box->isVisible());
    }
    {
        auto box = open();
        ASSERT_TRUE(ui<QLineEdit>(*box, "txtListName")->hasFocus());
        QTest::keyClick(ui<QLineEdit>(*box, "txtListName"), Qt::Key_Return);
        EXPECT_EQ(box->result(), QDialog::Accepted);
    }
    // All three dialogs closed without a question or a warning.
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

// The input method is played by hand-made Qt events. Text being composed blanks the F7 caption,
// and either a commit or the loss of focus brings it back.
TEST_F(DataSyosaiInfoBoxTest, F7OffersTheRebuildOnlyWhileNoJapaneseTextIsBeingComposed)
{
    const auto box = open();
    QPushButton *f7 = keyRow(*box)[TDataSyosaiInfoBox::F7];
    ASSERT_TRUE(ui<QLineEdit>(*box, "txtListName")->hasFocus());
    EXPECT_EQ(f7->text(), kRebuild);
    // Puts the cursor at the end without a selection. Otherwise the committed text could replace
    // the name or land inside it, and the combined name expected below would not come out.
    ui<QLineEdit>(*box, "txtListName")->end(false);

    // A preedit text without a commit string is an open composition: the edit displays it, but it
    // is not yet part of text().
    QInputMethodEvent composing(QStringLiteral("かぶしき"), {});
    QApplication::sendEvent(ui<QLineEdit>(*box, "txtListName"), &composing);
    EXPECT_EQ(f7->text(), QStringLiteral("F7:"));
    // F7 while composing does nothing: no question is asked.
    QTest::keyClick(box.get(), Qt::Key_F7);
    EXPECT_TRUE(messages.shown.empty());

    // The event has no preedit text, so sending it both inserts the committed word and ends the
    // composition.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("株式"));
    QApplication::sendEvent(ui<QLineEdit>(*box, "txtListName"), &commit);
    EXPECT_EQ(f7->text(), kRebuild);
    EXPECT_EQ(ui<QLineEdit>(*box, "txtListName")->text(), QStringLiteral("テスト商事①株式"));

    // Leaving the edit in the middle of a word ends the composition too.
    QApplication::sendEvent(ui<QLineEdit>(*box, "txtListName"), &composing);
    EXPECT_EQ(f7->text(), QStringLiteral("F7:"));
    ui<QPushButton>(*box, "btnCancel")->setFocus();
    EXPECT_EQ(f7->text(), kRebuild);
}

// The same key is pressed twice. Cancel must leave no trace, and Ok must run the rebuild and load
// the data set again in the dialog that is still open.
TEST_F(DataSyosaiInfoBoxTest, F7RebuildsABrokenDataSetAfterTheQuestionAndShowsItFreeAgain)
{
    setStatus(DataStatusBroken, 10001);
    const auto box = open();
    ASSERT_FALSE(ui<QPushButton>(*box, "btnOK")->isVisible());

    messages.answers.push_back(MessageResult::Cancel);
    QTest::keyClick(box.get(), Qt::Key_F7);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown.front().lines,
              QStringList({QStringLiteral("データの再構築を行いますか？"),
                           QStringLiteral("注意１）データサイズによりデータ再構築に時間がかかる場合があります。"
                                          "再構築中にコンピュータの電源は切らないで下さい。"),
                           QStringLiteral("注意２）破損データの場合はデータ再構築が適正に行われない場合があります。")}));
    // No progress display means that the work did not start before the question was answered.
    EXPECT_TRUE(messages.progressTexts.isEmpty());
    EXPECT_FALSE(box->Rebuilt());

    messages.answers.push_back(MessageResult::Ok);
    QTest::keyClick(box.get(), Qt::Key_F7);
    // value(0) yields an empty string when no progress was shown, so the check fails cleanly
    // instead of reading past the list.
    EXPECT_EQ(messages.progressTexts.value(0), QStringLiteral("再構築中|再構築中、しばらくお待ちください…"));
    EXPECT_EQ(messages.shown.back().text, QStringLiteral("データの再構築は適正に行われました。"))
        << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(box->Rebuilt());
    // Loaded again: the data set is free, and its list name may be changed and kept.
    EXPECT_EQ(ui<QLabel>(*box, "lblStatus")->text(), QStringLiteral("－"));
    EXPECT_TRUE(ui<QPushButton>(*box, "btnOK")->isVisible());
    // The rebuild has already happened on disk, so leaving with Cancel must not take the answer
    // back; the caller can still learn of it.
    box->reject();
    EXPECT_TRUE(box->Rebuilt());
}

TEST_F(DataSyosaiInfoBoxTest, NoRebuildWhileTheDatabaseIsOpen)
{
    // The wizard keeps the data set it works on open.
    ASSERT_NO_THROW(dm.fnAccDatConnected({}, folder, false));
    const auto box = open();
    QTest::keyClick(box.get(), Qt::Key_F7);
    // The whole list is compared, so the refusal has to come in place of the rebuild question, not
    // after it.
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続"
                                                            "している間はデータの再構築は行えません。")}));
    EXPECT_TRUE(messages.progressTexts.isEmpty());
    EXPECT_FALSE(box->Rebuilt());
    // The attempt must not close a connection that somebody is working on.
    EXPECT_TRUE(dm.Dat.IBDatabaseDAT.isConnected());
    // Released by the test itself, since TearDown of this fixture detaches only the definition
    // database.
    dm.AccDatRelease(folder, false, false);
}
