// The data-server settings dialog, driven as a user would, with boxes answered by a
// recording message service.

#include "dialogs/DialogControls.h"
#include "config/AppTestSupport.h"
#include "RecordingDesktop.h"

#include "dialogs/AppIniCreateBox.h"
#include "config/FolderLayout.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace {


// The tests set the connection mode in sd before a dialog is built, find its controls by object
// name or caption, and then read the outcome from up to three places: the boxes recorded in
// messages, the values in sd and the bytes of the local settings file.
class AppIniCreateBoxTest : public InstallationFixture {
protected:
    void SetUp() override
    {
        InstallationFixture::SetUp();
        // Runs after the base SetUp because it works on that fixture's sd. A throw here is a fatal
        // failure, and GoogleTest then skips the test body.
        ASSERT_NO_THROW(PrepareFolders(sd));
    }
    void TearDown() override
    {
        InstallationFixture::TearDown();
    }

    // Shows the dialog, lets edit() fill it, presses OK; returns whether it closed with OK.
    bool pressOk(const std::function<void(TAppIniCreateBox &)> &edit)
    {
        // A new dialog for each call, so text typed in one press reaches the next only through sd
        // or the settings file.
        TAppIniCreateBox box(sd, messages);
        EXPECT_TRUE(box.ready());
        box.show(); // showing loads the connection section, as opening the dialog does
        edit(box);
        button(box, QStringLiteral("OK"))->click();
        // Both conditions are needed: a refused OK leaves the box open, and a cancelled box is
        // hidden but has a different result.
        return !box.isVisible() && box.result() == QDialog::Accepted;
    }

    // Matches the whole caption and returns the first hit, so a changed caption shows up as a test
    // failure here.
    static QPushButton *button(TAppIniCreateBox &box, const QString &text)
    {
        for (QPushButton *b : box.findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        // ADD_FAILURE marks the test failed but does not leave the function. The static button
        // gives callers something they can still click, and it outlives the return.
        ADD_FAILURE() << "no button " << text.toStdString();
        static QPushButton none;
        return &none;
    }

    // Shared by all dialogs of one test and not cleared between presses, so two refused presses
    // leave two entries in shown.
    RecordingDesktop messages;
};

} // namespace

TEST_F(AppIniCreateBoxTest, ServerModeWithoutAHostIsRefusedWithASingleYesButton)
{
    sd.ConnectionMode = SERVER;
    // Blanks instead of an empty text: the check must treat a host of two blanks as missing.
    EXPECT_FALSE(pressOk([](TAppIniCreateBox &box) { ui<QLineEdit>(box, "txtHostName")->setText(QStringLiteral("  ")); }));
    // ASSERT rather than EXPECT, since the lines below index shown[0] and must not run on an empty
    // list.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"));
    EXPECT_EQ(messages.shown[0].buttons, platform::MessageButtons::Yes);
    EXPECT_EQ(messages.shown[0].kind, platform::MessageKind::Error);
}

// One field is emptied per press, once with an empty text and once with a blank. The host is
// filled in both times so that its own check does not answer first.
TEST_F(AppIniCreateBoxTest, MissingUserOrPasswordIsRefused)
{
    sd.ConnectionMode = SERVER;
    EXPECT_FALSE(pressOk([](TAppIniCreateBox &box) {
        ui<QLineEdit>(box, "txtHostName")->setText(QStringLiteral("dbhost"));
        ui<QLineEdit>(box, "txtUser")->setText(QString());
    }));
    // The user is left as the dialog loaded it, so the password message also depends on that
    // loaded user not being blank.
    EXPECT_FALSE(pressOk([](TAppIniCreateBox &box) {
        ui<QLineEdit>(box, "txtHostName")->setText(QStringLiteral("dbhost"));
        ui<QLineEdit>(box, "txtPassword")->setText(QStringLiteral(" "));
    }));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("データベースのユーザーが指定されていません。\r入力してください。"));
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("データベースのパスワードが指定されていません。\r入力してください。"));
}

TEST_F(AppIniCreateBoxTest, OkWritesTheDataPlaceAndTheDatabaseCredentialsIntoTheServerSection)
{
    sd.ConnectionMode = SERVER;
    sd.ServerDir = QStringLiteral("TmServer");
    EXPECT_TRUE(pressOk([](TAppIniCreateBox &box) {
        // The installation's database user and password are set here, the password masked.
        EXPECT_TRUE(ui<QLineEdit>(box, "txtUser")->isVisibleTo(&box) && ui<QLineEdit>(box, "txtUser")->isEnabled());
        EXPECT_TRUE(ui<QLineEdit>(box, "txtPassword")->isVisibleTo(&box) && ui<QLineEdit>(box, "txtPassword")->isEnabled());
        EXPECT_EQ(ui<QLineEdit>(box, "txtPassword")->echoMode(), QLineEdit::Password);
        // The inputs are chosen to show how each value is cleaned: "DBHost" is stored as "dbhost",
        // the folder loses its outer blanks and its last slash, "office" becomes "OFFICE", and the
        // password stays exactly as typed.
        ui<QLineEdit>(box, "txtHostName")->setText(QStringLiteral("DBHost"));
        ui<QComboBox>(box, "cmbDrive")->setCurrentText(QStringLiteral(" /srv/Tormea/TmServer/ "));
        ui<QLineEdit>(box, "txtUser")->setText(QStringLiteral("office"));
        ui<QLineEdit>(box, "txtPassword")->setText(QStringLiteral("Secret Pass1"));
    }));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(sd.ServerHost, QStringLiteral("dbhost"));
    EXPECT_EQ(sd.SystemDataFolder, QStringLiteral("/srv/Tormea/TmServer"));
    // The file holds code page 932 bytes, so it is decoded before comparing. One unbroken expected
    // string also fixes the order of the keys and the CRLF line ends.
    const QString text = cp932::decode(readAll(localSettings()));
    // The folder and the password keep their letter case; only the owner reads the file.
    EXPECT_TRUE(text.contains(QStringLiteral("[SERVER]\r\nHOSTNAME=dbhost\r\nGOGLOBAL=NO\r\nGROUP=NO\r\n"
                                             "SYSDIR=/srv/Tormea/TmServer\r\nUSER=OFFICE\r\nPASSWORD=Secret Pass1\r\n")))
        << text.toStdString();
    // The mask keeps just the group and other read bits; an empty result means neither is set.
    EXPECT_EQ(QFile::permissions(localSettings()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // Shown again, the dialog offers what is stored; the password only masked.
    TAppIniCreateBox again(sd, messages);
    again.show();
    EXPECT_EQ(ui<QComboBox>(again, "cmbDrive")->currentText(), QStringLiteral("/srv/Tormea/TmServer"));
    EXPECT_EQ(ui<QLineEdit>(again, "txtUser")->text(), QStringLiteral("OFFICE"));
    EXPECT_EQ(ui<QLineEdit>(again, "txtPassword")->text(), QStringLiteral("Secret Pass1"));
    EXPECT_EQ(ui<QLineEdit>(again, "txtPassword")->echoMode(), QLineEdit::Password);
}

TEST_F(AppIniCreateBoxTest, TheDataPlaceListOffersTheStoredFolderAndTheDrivesMappedToFolders)
{
    sd.ConnectionMode = SERVER;
    sd.ServerDir = QStringLiteral("TmServer");
    platform::ProfileFile settings(localSettings());
    settings.writeString(u"SERVER", u"SYSDIR", QStringLiteral("/data/Office"));
    settings.writeString(u"DRIVES", u"D", QStringLiteral("/srv"));
    // The trailing slash is deliberate: the offered place must be "/mnt/share/TmServer", without a
    // double slash.
    settings.writeString(u"DRIVES", u"S", QStringLiteral("/mnt/share/"));
    // The dialog reads these settings from the file, so they have to be written out before it is
    // built.
    ASSERT_TRUE(settings.flush());

    TAppIniCreateBox box(sd, messages);
    box.show();
    QStringList places;
    for (int i = 0; i < ui<QComboBox>(box, "cmbDrive")->count(); ++i)
        places << ui<QComboBox>(box, "cmbDrive")->itemText(i);
    // No drive letters: the stored folder first, then "<drive>:<ServerDir>" with each letter
    // as its folder (an unmapped letter is the root).
    EXPECT_EQ(places, (QStringList{QStringLiteral("/data/Office"), QStringLiteral("/TmServer"), QStringLiteral("/srv/TmServer"),
                                   QStringLiteral("/mnt/share/TmServer")}));
    EXPECT_TRUE(ui<QComboBox>(box, "cmbDrive")->isEditable());
    EXPECT_EQ(ui<QComboBox>(box, "cmbDrive")->currentText(), QStringLiteral("/data/Office"));
}

TEST_F(AppIniCreateBoxTest, ADataPlaceThatIsNotAFolderOfTheServerIsRefusedAndNothingIsWritten)
{
    sd.ConnectionMode = SERVER;
    // Taken before the first press, so the comparison at the end covers all three refused
    // attempts.
    const QByteArray before = readAll(localSettings());
    // An empty text, a relative name and a drive letter: none of them starts with "/".
    for (const QString &place : {QString(), QStringLiteral("TmServer"), QStringLiteral("D:")}) {
        EXPECT_FALSE(pressOk([&](TAppIniCreateBox &box) {
            ui<QLineEdit>(box, "txtHostName")->setText(QStringLiteral("dbhost"));
            ui<QComboBox>(box, "cmbDrive")->setCurrentText(place);
        }));
    }
    EXPECT_EQ(messages.texts(), QStringList(3, QStringLiteral("データの場所が正しくありません。\r"
                                                              "データサーバー上のデータフォルダを、/ から始まるフォルダ名で入力してください。")));
    EXPECT_EQ(readAll(localSettings()), before);
}

TEST_F(AppIniCreateBoxTest, TheHostListOffersThisComputerAndAChosenHostFillsTheName)
{
    sd.ConnectionMode = SERVER;
    TAppIniCreateBox box(sd, messages);
    box.show();
    // Queues the first entry as the answer to one list. Nothing is queued for the second click
    // below, which therefore counts as cancelled.
    messages.setNextItem(0);
    button(box, QStringLiteral("参照"))->click();
    ASSERT_EQ(messages.itemChoices.size(), 1u);
    EXPECT_EQ(messages.itemChoices[0].items.value(0), platform::computerName());
    EXPECT_EQ(ui<QLineEdit>(box, "txtHostName")->text(), platform::computerName());

    // A cancelled list leaves the name as it was.
    ui<QLineEdit>(box, "txtHostName")->setText(QStringLiteral("typed"));
    button(box, QStringLiteral("参照"))->click();
    EXPECT_EQ(ui<QLineEdit>(box, "txtHostName")->text(), QStringLiteral("typed"));
}
