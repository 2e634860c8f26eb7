// The data-server settings dialog, driven as a user would, with boxes answered by a
// recording message service.

#include "config/AppTestSupport.h"
#include "RecordingDesktop.h"

#include "dialogs/AppIniCreateBox.h"
#include "config/FolderLayout.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {


class AppIniCreateBoxTest : public InstallationFixture {
protected:
    void SetUp() override
    {
        InstallationFixture::SetUp();
        // A fatal failure here keeps GoogleTest from running the test body on folders that were
        // not prepared.
        ASSERT_NO_THROW(PrepareFolders(SystemDef()));
    }
    void TearDown() override
    {
        InstallationFixture::TearDown();
    }

    // Shows the dialog, lets edit() fill it, presses OK; returns whether it closed with OK.
    bool pressOk(const std::function<void(TAppIniCreateBox &)> &edit)
    {
        // The dialog lives for this one call, while the boxes it raises stay recorded in the
        // fixture. Several calls in one test therefore add up in messages.shown.
        TAppIniCreateBox box(SystemDef(), messages);
        EXPECT_TRUE(box.ready());
        box.show(); // showing loads the connection section, as opening the dialog does
        edit(box);
        button(box, QStringLiteral("OK"))->click();
        // A refused OK leaves the dialog open, so both its visibility and its result are checked.
        return !box.isVisible() && box.result() == QDialog::Accepted;
    }

    // Finds a button by its exact caption. A missing one records a failure and yields a button
    // that belongs to no dialog, so callers can click the result without a null check.
    static QPushButton *button(TAppIniCreateBox &box, const QString &text)
    {
        for (QPushButton *b : box.findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        static QPushButton none;
        return &none;
    }

    RecordingDesktop messages;
};

} // namespace

TEST_F(AppIniCreateBoxTest, ServerModeWithoutAHostIsRefusedWithASingleYesButton)
{
    SystemDef().ConnectionMode = SERVER;
    // Two blanks count as no host name.
    EXPECT_FALSE(pressOk([](TAppIniCreateBox &box) { box.txtHostName->setText(QStringLiteral("  ")); }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"));
    EXPECT_EQ(messages.shown[0].buttons, platform::MessageButtons::Yes);
    EXPECT_EQ(messages.shown[0].kind, platform::MessageKind::Error);
}

TEST_F(AppIniCreateBoxTest, MissingUserOrPasswordIsRefused)
{
    SystemDef().ConnectionMode = SERVER;
    EXPECT_FALSE(pressOk([](TAppIniCreateBox &box) {
        box.txtHostName->setText(QStringLiteral("dbhost"));
        box.txtUser->setText(QString());
    }));
    // The user is not typed here, yet the expected box is about the password: showing the dialog
    // has already filled in a user. Each run raises one box, hence two in total.
    EXPECT_FALSE(pressOk([](TAppIniCreateBox &box) {
        box.txtHostName->setText(QStringLiteral("dbhost"));
        box.txtPassword->setText(QStringLiteral(" "));
    }));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("データベースのユーザーが指定されていません。\r入力してください。"));
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("データベースのパスワードが指定されていません。\r入力してください。"));
}

TEST_F(AppIniCreateBoxTest, OkWritesTheServerSectionOfTheCurrentMode)
{
    SystemDef().ConnectionMode = SERVER;
    SystemDef().ServerDir = QStringLiteral("TmServer");
    EXPECT_TRUE(pressOk([](TAppIniCreateBox &box) {
        // Typed in mixed case to show that the host is stored in lower case, both in SystemDef and
        // in the file.
        box.txtHostName->setText(QStringLiteral("DBHost"));
        box.cmbDrive->setCurrentText(QStringLiteral("D:"));
    }));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(SystemDef().ServerHost, QStringLiteral("dbhost"));
    const QString text = cp932::decode(readAll(localSettings()));
    // Compared as one text, so the order of the keys and the CRLF line ends count too. SYSDIR gets
    // a leading slash and carries no drive, although D: was chosen.
    EXPECT_TRUE(text.contains(QStringLiteral("[SERVER]\r\nHOSTNAME=dbhost\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=/TmServer\r\nUSER=TORMEA\r\n")))
        << text.toStdString();
}

TEST_F(AppIniCreateBoxTest, TheHostListOffersThisComputerAndAChosenHostFillsTheName)
{
    SystemDef().ConnectionMode = SERVER;
    TAppIniCreateBox box(SystemDef(), messages);
    box.show();
    // Answers one list only. The second click further down finds no answer waiting, which counts
    // as a cancel.
    messages.setNextItem(0);
    button(box, QStringLiteral("参照"))->click();
    ASSERT_EQ(messages.itemChoices.size(), 1u);
    EXPECT_EQ(messages.itemChoices[0].items.value(0), platform::computerName());
    EXPECT_EQ(box.txtHostName->text(), platform::computerName());

    // A cancelled list leaves the name as it was.
    box.txtHostName->setText(QStringLiteral("typed"));
    button(box, QStringLiteral("参照"))->click();
    EXPECT_EQ(box.txtHostName->text(), QStringLiteral("typed"));
}
