// The data-server settings dialog, driven as a user would, with boxes answered by a
// recording message service.

#include "config/AppTestSupport.h"
#include "RecordingMessages.h"

#include "dialogs/AppIniCreateBox.h"
#include "config/FolderLayout.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {


class AppIniCreateBoxTest : public InstallationFixture {
protected:
    void SetUp() override
    {
        InstallationFixture::SetUp();
        ASSERT_NO_THROW(PrepareFolders());
    }
    void TearDown() override
    {
        InstallationFixture::TearDown();
    }

    // Shows the dialog, lets edit() fill it, presses OK; returns whether it closed with OK.
    bool pressOk(const std::function<void(TAppIniCreateBox &)> &edit)
    {
        TAppIniCreateBox box;
        EXPECT_TRUE(box.ready());
        bool accepted = false;
        QTimer::singleShot(0, &box, [&] {
            edit(box);
            for (QPushButton *b : box.findChildren<QPushButton *>()) {
                if (b->text() == QStringLiteral("OK"))
                    b->click();
            }
            if (box.isVisible())
                box.reject();
        });
        accepted = box.exec() == QDialog::Accepted;
        return accepted;
    }

    RecordingMessages messages;
};

} // namespace

TEST_F(AppIniCreateBoxTest, ServerModeWithoutAHostIsRefusedWithASingleYesButton)
{
    SystemDef().ConnectionMode = SERVER;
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
        box.txtHostName->setText(QStringLiteral("DBHost"));
        box.cmbDrive->setCurrentText(QStringLiteral("D:"));
    }));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(SystemDef().ServerHost, QStringLiteral("dbhost"));
    const QString text = cp932::decode(readAll(localSettings()));
    EXPECT_TRUE(text.contains(QStringLiteral("[SERVER]\r\nHOSTNAME=dbhost\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=/TmServer\r\nUSER=TORMEA\r\n")))
        << text.toStdString();
}
