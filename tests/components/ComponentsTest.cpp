// The maker's components: the pager's events, the progress window's layout and owner
// handling, and the framework's multi-line message box.

#include "components/MessageBox2.h"
#include "components/QtDesktop.h"
#include "components/Translations.h"
#include "components/xAnimeProgressDialog.h"
#include "components/xWizard.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

// Four clicks on pages a, b, c cover the whole path. The first is refused, so the wizard stays on
// a and OnNextClick is not called. The next two are allowed, go a to b to c and report false each.
// The fourth comes on the last page, moves nothing and reports true, which gives the final list
// false, false, true.
TEST(TxWizard, RefusedNextStaysAndLastPageReportsTheFinalState)
{
    TxWizard wizard;
    QPushButton next, back;
    for (const char *name : {"a", "b", "c"})
        wizard.addPage(QString::fromLatin1(name), new QWidget);
    wizard.setBackButton(&back);
    wizard.setNextButton(&next);
    EXPECT_EQ(next.text(), QStringLiteral("次へ(&N) >"));
    EXPECT_EQ(back.text(), QStringLiteral("< 戻る(&B)"));

    // Both handlers hold these variables by reference, so setting allow to true later changes the
    // answer to the next click without a new handler.
    bool allow = false;
    std::vector<bool> told;
    wizard.OnNextClicking = [&](bool finalState, bool &a) {
        EXPECT_FALSE(finalState); // always asked with false
        a = allow;
    };
    wizard.OnNextClick = [&](bool finalState) { told.push_back(finalState); };

    next.click();
    EXPECT_EQ(wizard.activePage(), QStringLiteral("a"));
    EXPECT_TRUE(told.empty());

    allow = true;
    next.click();
    // This click arrives on c and still reports false: the state told belongs to the page that was
    // left, not to the one reached.
    next.click();
    EXPECT_EQ(wizard.activePage(), QStringLiteral("c"));
    EXPECT_EQ(next.text(), QStringLiteral("完了(&F)"));
    next.click();
    EXPECT_EQ(wizard.activePage(), QStringLiteral("c"));
    EXPECT_EQ(told, (std::vector<bool>{false, false, true}));

    // The page removed is neither the active one nor the last, and the names that remain must keep
    // their order.
    EXPECT_TRUE(wizard.removePage(QStringLiteral("b")));
    EXPECT_EQ(wizard.pageNames(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

// A single page is first and last at once, so the button must carry the finish caption as soon as
// it is attached, with no click or page change to trigger it.
TEST(TxWizard, OnePageShowsFinishAtOnce)
{
    TxWizard wizard;
    QPushButton next;
    wizard.addPage(QStringLiteral("only"), new QWidget);
    wizard.setNextButton(&next);
    EXPECT_EQ(next.text(), QStringLiteral("完了(&F)"));
}

TEST(TxAnimeProgressDialog, DisablesTheOwnerWhileShownAndLaysOutWithoutCancel)
{
    QWidget owner;
    owner.resize(677, 439);
    owner.show();
    // Everything set up to Show must reach the form that exists after it, and a text set while the
    // form is up must reach its label at once.
    TxAnimeProgressDialog progress;
    progress.Caption = QStringLiteral("連動データの作成中");
    progress.setInfoLabel(QStringLiteral("連動データの作成中です…"));
    progress.AviFile = QStringLiteral("/nonexistent/progress.avi");
    progress.CancelBtnShow = false;
    progress.Show(&owner);

    TxProgressForm *form = progress.form();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size(), QSize(380, 100));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("連動データの作成中"));
    // Without a Cancel button the text sits at y 42; the test with the button expects y 24, which
    // leaves room for the button at y 67. A change to one layout must keep both positions.
    EXPECT_EQ(form->Info->geometry().topLeft(), QPoint(60, 42));
    EXPECT_EQ(form->Animation->geometry().topLeft(), QPoint(20, 30));
    EXPECT_EQ(form->CancelButton, nullptr);
    EXPECT_EQ(form->Movie, nullptr); // a missing animation is dropped

    progress.setInfoLabel(QStringLiteral("次の行"));
    EXPECT_EQ(form->Info->text(), QStringLiteral("次の行"));
    // Close must do two things: give the owner its input back and drop the form. The local form
    // pointer is not used after this point; the last check asks progress.form() instead.
    progress.Close();
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(progress.form(), nullptr);
}

TEST(TxAnimeProgressDialog, EscapeAndClosingNeverEndTheWindowOfTheWork)
{
    // Both forms of the window are tried because Escape has a different effect on each: with the
    // button it is recorded as a press, without it nothing is recorded. In neither case may the
    // window go away.
    for (const bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable ? "with Cancel" : "without Cancel");
        TxAnimeProgressDialog progress;
        progress.CancelBtnShow = cancellable;
        progress.Show(nullptr);
        QTest::keyClick(progress.form(), Qt::Key_Escape);
        // QWidget::close() returns false when the widget refuses its close event, so this checks
        // the refusal itself and the next line its result. Only Close() of the dialog object,
        // below, ends the window.
        EXPECT_FALSE(progress.form()->close());
        EXPECT_TRUE(progress.form()->isVisible());
        // Escape counts as the Cancel button where there is one.
        EXPECT_EQ(progress.cancelPressed(), cancellable);
        progress.Close();
    }
}

TEST(QtTranslations, QtsOwnButtonsSpeakJapanese)
{
    // The translations have to be in place before the box is built, because its standard buttons
    // take their captions when they are created. The checks compare only the start of a caption,
    // as a shortcut mark may follow the word.
    ASSERT_TRUE(InstallQtTranslations());
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("はい"))) << box.button(QMessageBox::Yes)->text().toStdString();
    EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("いいえ")));
}

TEST(TxAnimeProgressDialog, CancelButtonOnlyRecordsThePress)
{
    // CancelBtnShow is left alone here, so the test also fixes its default: a Cancel button is
    // present.
    TxAnimeProgressDialog progress;
    progress.Show(nullptr);
    ASSERT_NE(progress.form()->CancelButton, nullptr);
    // The button is centred in the form width of 380 that the test without Cancel checks: 152 + 76
    // + 152 = 380.
    EXPECT_EQ(progress.form()->CancelButton->geometry(), QRect(152, 67, 76, 23));
    EXPECT_EQ(progress.form()->Info->geometry().topLeft(), QPoint(60, 24));
    progress.form()->CancelButton->click();
    EXPECT_TRUE(progress.cancelPressed());
    EXPECT_TRUE(progress.form()->isVisible());
    progress.Close();
}

TEST(TxAnimeProgressDialog, AnErrorInTheShowHandlerIsRaisedAfterTheWindowClosed)
{
    TxAnimeProgressDialog progress;
    bool ran = false;
    // The handler runs inside Show, with the window already visible. What it throws must leave
    // Show only after the form is gone, otherwise a failed piece of work would leave its progress
    // window standing.
    progress.OnShow = [&] {
        ran = true;
        EXPECT_TRUE(progress.form()->isVisible());
        throw std::runtime_error("failed inside");
    };
    EXPECT_THROW(progress.Show(nullptr), std::runtime_error);
    EXPECT_TRUE(ran);
    EXPECT_EQ(progress.form(), nullptr);
}

TEST(TMessageBox2, TitleWordIconAndButtonsFollowTheKind)
{
    struct Case {
        platform::MessageKind kind;
        platform::MessageButtons buttons;
        QString title;
        QStringList captions;
    };
    const std::vector<Case> cases = {
        {platform::MessageKind::Information, platform::MessageButtons::Ok, QStringLiteral("情報"), {QStringLiteral("OK(&O)")}},
        {platform::MessageKind::Warning, platform::MessageButtons::Ok, QStringLiteral("警告"), {QStringLiteral("OK(&O)")}},
        {platform::MessageKind::Error, platform::MessageButtons::Ok, QStringLiteral("エラー"), {QStringLiteral("OK(&O)")}},
        {platform::MessageKind::Confirmation, platform::MessageButtons::OkCancel, QStringLiteral("確認"),
         {QStringLiteral("OK(&O)"), QStringLiteral("ｷｬﾝｾﾙ(&C)")}},
    };
    // The box is never shown; its title, buttons and labels are read straight from the built
    // widgets. The lists are compared whole, so the order of buttons and lines counts as well as
    // their texts.
    for (const Case &c : cases) {
        platform::Message m;
        m.kind = c.kind;
        m.buttons = c.buttons;
        m.lines = {QStringLiteral("一行目"), QStringLiteral("共有データパス: /mnt/share")};
        TMessageBox2 box(m);
        EXPECT_EQ(box.windowTitle(), c.title);
        QStringList captions;
        for (QPushButton *b : box.findChildren<QPushButton *>())
            captions << b->text();
        EXPECT_EQ(captions, c.captions);
        QStringList texts;
        for (QLabel *l : box.findChildren<QLabel *>()) {
            // Labels without text, such as one that only carries a picture, are left out. As
            // m.text is not set here, exactly the two lines must remain.
            if (!l->text().isEmpty())
                texts << l->text();
        }
        EXPECT_EQ(texts, m.lines);
    }
}

namespace {

// Runs look on the box or dialog that the desktop shows next, then closes it.
void whenShown(const std::function<void(QWidget &)> &look)
{
    // whenShown must be called before the desktop call that blocks: the timer fires inside the
    // event loop which the modal box runs. look is copied because whenShown has returned by then,
    // while the test's locals that look refers to still live, since the test is waiting in the
    // desktop call.
    QTimer::singleShot(0, [look] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        look(*modal);
        // Rejecting the dialog ends its event loop, which lets the waiting desktop call return to
        // the test.
        qobject_cast<QDialog *>(modal)->reject();
    });
}

QStringList labelTexts(const QWidget &box)
{
    QStringList texts;
    for (const QLabel *l : box.findChildren<QLabel *>())
        if (!l->text().isEmpty())
            texts << l->text();
    return texts;
}

} // namespace

// The desktop's own road for the framework box: the lines once each, and the red main
// text only for a box whose text says something the lines do not.
TEST(TMessageBox2, ShowsEachLineOnceAndAMainTextOnlyWhenItIsItsOwn)
{
    QtDesktop desktop;
    const QStringList question{QStringLiteral("データの再構築を行いますか？"),
                               QStringLiteral("注意１）データサイズによりデータ再構築に時間がかかる場合があります。")};
    QStringList shown;
    // Only copies of the texts leave the callback, so nothing touches the box after the desktop
    // call has ended.
    whenShown([&](QWidget &box) { shown = labelTexts(box); });
    desktop.showLines(platform::MessageKind::Confirmation, question, platform::MessageButtons::OkCancel);
    // A main text that repeated the first line would make three entries out of these two and fail
    // here.
    EXPECT_EQ(shown, question);

    platform::Message state;
    state.kind = platform::MessageKind::Warning;
    state.lines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　/data/0001")};
    state.text = QStringLiteral("このデータは使用中のため処理が行えません。");
    QStringList stateShown;
    QString mainColour;
    whenShown([&](QWidget &box) {
        stateShown = labelTexts(box);
        if (const auto *main = box.findChild<QLabel *>(QStringLiteral("mainText")))
            mainColour = main->styleSheet();
    });
    desktop.show(state);
    // The text differs from both lines, so it comes first as a label of its own: three entries in
    // all.
    EXPECT_EQ(stateShown, QStringList{state.text} + state.lines);
    EXPECT_TRUE(mainColour.contains(QStringLiteral("red")));
}

// A question asked while a progress window is up (the rights check under "接続中"): the
// progress steps aside and its owner takes input for the answer; afterwards the
// progress is back over its disabled owner.
TEST(QtDesktop, AProgressWindowStepsAsideWhileAQuestionIsAsked)
{
    QWidget owner;
    owner.resize(677, 439);
    owner.show();
    // beginProgress is given no owner, yet this window is expected to become it. It is therefore
    // shown and activated, and pending events are handled, before the progress begins.
    owner.activateWindow();
    QApplication::processEvents();
    QtDesktop desktop;
    const auto progress = desktop.beginProgress(QStringLiteral("接続中"), QStringLiteral("会計データに接続中です…"));
    // The form is looked up among the visible top-level windows, because the test has no other
    // pointer to it.
    TxProgressForm *form = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TxProgressForm *>(w); f && f->isVisible())
            form = f;
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(owner.isEnabled());

    // Each starting value is the opposite of what is expected below, so the checks also fail if
    // the callback never ran.
    bool progressVisible = true, boxEnabled = false;
    QWidget *boxOwner = nullptr;
    whenShown([&](QWidget &box) {
        progressVisible = form->isVisible();
        boxEnabled = box.isEnabled();
        // window() climbs to the top-level window, so a box whose parent is a widget inside the
        // owner counts as the owner's too.
        boxOwner = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    });
    desktop.showMessage(platform::MessageKind::Confirmation,
                        QStringLiteral("このデータを扱う権限がありません。\rデータ選択画面を開き、別のデータを選択しますか？\r"),
                        platform::MessageButtons::OkCancel);
    // The first three checks use what was noted while the question was up; the last two look at
    // the windows after the answer.
    EXPECT_FALSE(progressVisible);
    EXPECT_TRUE(boxEnabled);
    EXPECT_EQ(boxOwner, &owner);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(owner.isEnabled());
}

// The progress belongs to its owner's window for the window system too: a click on the
// disabled owner never brings it over the progress.
TEST(TxAnimeProgressDialog, IsATransientWindowOfItsOwner)
{
    QWidget owner;
    owner.show();
    TxAnimeProgressDialog progress;
    progress.CancelBtnShow = false;
    progress.Show(&owner);
    // A widget has a window handle only once its native window exists, so both windows are shown
    // before their handles are compared.
    ASSERT_NE(progress.form()->windowHandle(), nullptr);
    EXPECT_EQ(progress.form()->windowHandle()->transientParent(), owner.windowHandle());
    progress.Close();
}

// The save dialog of the intermediate file: it starts in the folder of the file it is
// given (named in its name field), and a name typed without an extension gets the
// default one, also when it is typed before the folder's list has come in (the list's
// selection of the given file must not win over the typed name).
TEST(QtDesktop, TheSaveDialogStartsAtTheGivenFileAndAddsTheDefaultExtension)
{
    // The two folders differ on purpose: choice.folder names docs, the given file lies in
    // elsewhere, and the dialog must start in elsewhere.
    QTemporaryDir docs, elsewhere;
    const QString current = elsewhere.filePath(QStringLiteral("会社_減価償却.xml"));
    // The file is really created, empty, so that the dialog's list has an entry to select.
    QFile(current).open(QIODevice::WriteOnly);
    platform::FileChoice choice;
    choice.caption = QStringLiteral("中間ﾌｧｲﾙの指定");
    choice.folder = docs.path();
    choice.selectedFile = current;
    choice.nameFilters = {QStringLiteral("中間ﾌｧｲﾙ (*.xml *.XML)"), QStringLiteral("すべてのﾌｧｲﾙ(*.*) (*)")};
    choice.defaultSuffix = QStringLiteral("xml");
    QtDesktop desktop;
    QString startFolder, startName;
    // whenShown does not fit here because it rejects the dialog; this one has to be accepted with
    // Return to yield a name.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        startFolder = dialog->directory().absolutePath();
        // fileNameEdit is the object name of the name field in Qt's own file dialog, so the test
        // depends on that dialog being used and not a native one.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        startName = name->text();
        // Selecting the given name first makes the typed one replace it. Return then accepts
        // "kessan", which must come back as kessan.xml in elsewhere; no such file exists there, so
        // no question about overwriting gets in the way.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("kessan"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<QString> chosen = desktop.chooseSaveFile(choice);
    EXPECT_EQ(startFolder.toStdString(), QFileInfo(elsewhere.path()).absoluteFilePath().toStdString());
    EXPECT_EQ(startName.toStdString(), "会社_減価償却.xml");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->toStdString(), elsewhere.filePath(QStringLiteral("kessan.xml")).toStdString());
}
