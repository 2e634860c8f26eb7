/*
 * Lets the operator choose the host and drive of the data server and stores them in the shared
 * TSystemDef and the local settings file. Showing the dialog reloads the connection section and
 * refills the controls; the OK handler takes the opposite path, from the controls into m_def, then
 * through the checks to WriteLocalSettings. The dialog is accepted only after that write reports
 * success, and a failed check leaves it open behind an error box.
 */
#include "AppIniCreateBox.h"

#include "platform/DesktopServices.h"

#include "config/FolderLayout.h"
#include "config/SystemDef.h"
#include "platform/DriveMap.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// This computer and the hosts named in /etc/hosts.
QStringList knownComputers()
{
    // This computer heads the list, and it is the sole entry when the hosts file cannot be opened.
    QStringList hosts{platform::computerName()};
    QFile file(QStringLiteral("/etc/hosts"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            // The text after "#" is cut off first; simplified() then turns tabs and runs of blanks
            // into single blanks, so splitting at a blank is enough.
            const QString line = QString::fromLocal8Bit(file.readLine()).section(u'#', 0, 0).simplified();
            const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
            // Field 0 is the address, so names start at 1: a line with an address, "srv1" and
            // "srv1.lan" adds both names. A line with an address alone adds nothing.
            for (qsizetype i = 1; i < parts.size(); ++i) {
                if (!hosts.contains(parts[i]))
                    hosts << parts[i];
            }
        }
    }
    return hosts;
}

} // namespace

void TAppIniCreateBox::errorBox(const QString &text, bool yesButton)
{
    // The flag switches the button and the result value together, so the two must stay a matching
    // pair.
    m_desktop.showMessage(platform::MessageKind::Error, text,
                          yesButton ? platform::MessageButtons::Yes : platform::MessageButtons::Ok,
                          yesButton ? platform::MessageResult::Yes : platform::MessageResult::Ok);
}

TAppIniCreateBox::TAppIniCreateBox(TSystemDef &def, platform::DesktopServices &desktop, QWidget *parent)
    : QDialog(parent)
    , m_def(def)
    , m_desktop(desktop)
{
    setWindowTitle(QStringLiteral("データサーバーの設定"));
    auto *top = new QVBoxLayout(this);

    auto *band = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    band->addWidget(icon);
    band->addWidget(new QLabel(QStringLiteral("データサーバーを利用するための設定をおこないます。\nデータサーバーの情報を入力して下さい。")), 1);
    top->addLayout(band);

    auto *group = new QGroupBox(QStringLiteral("データサーバー"));
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("コンピュータ名:")), 0, 0);
    txtHostName = new QLineEdit;
    txtHostName->setToolTip(QStringLiteral("接続先のコンピューター名またはIPアドレスを入力して下さい。"));
    grid->addWidget(txtHostName, 0, 1);
    auto *browse = new QPushButton(QStringLiteral("参照"));
    browse->setToolTip(QStringLiteral("ネットワークに接続されているコンピュータを表示します。"));
    grid->addWidget(browse, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("データの場所:")), 1, 0);
    cmbDrive = new QComboBox;
    // The entries run from "C:" at index 0 to "Z:" at index 23; showEvent relies on index 0 as its
    // fallback.
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        cmbDrive->addItem(QStringLiteral("%1:").arg(QChar(letter)));
    txtDataPath = new QLineEdit;
    txtDataPath->setReadOnly(true);
    txtDataPath->setEnabled(false);
    auto *place = new QHBoxLayout;
    place->addWidget(cmbDrive);
    place->addWidget(txtDataPath, 1);
    grid->addLayout(place, 1, 1, 1, 2);
    txtUser = new QLineEdit;
    txtPassword = new QLineEdit;
    txtPassword->setEchoMode(QLineEdit::Password);
    // These two fields share one grid cell and are hidden, but they still carry the database user
    // and password from m_def to btnOkClick, which refuses blank values.
    for (QLineEdit *hidden : {txtUser, txtPassword}) {
        hidden->setVisible(false);
        hidden->setEnabled(false);
        grid->addWidget(hidden, 2, 1);
    }
    top->addWidget(group);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, &TAppIniCreateBox::btnBrowseClick);
    connect(ok, &QPushButton::clicked, this, &TAppIniCreateBox::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

        m_sectionKind = 1;
    // showEvent does not refresh this text, so btnOkClick joins the folder known at construction
    // to the chosen drive.
    txtDataPath->setText(m_def.ServerDir);
    txtUser->setText(m_def.DbUser);
    txtPassword->setText(m_def.DbPassword);
    m_ready = true;
}

void TAppIniCreateBox::showEvent(QShowEvent *event)
{
    // The section must be loaded before the controls are filled from m_def. Text typed before an
    // earlier hide is replaced here.
    LoadConnectionSection(m_def, m_sectionKind);
        txtHostName->setText(m_def.ServerHost);
    // findText compares case-sensitively by default and the entries are upper case, hence
    // toUpper(): "d:" becomes "D:" and gives index 1. A drive outside the list gives -1 and falls
    // back to "C:".
    const int index = cmbDrive->findText(platform::driveOfPath(m_def.LocalSettingsPath, m_def.SystemDataFolder).toUpper());
    cmbDrive->setCurrentIndex(index >= 0 ? index : 0);
    txtUser->setText(m_def.DbUser);
    txtPassword->setText(m_def.DbPassword);
    QDialog::showEvent(event);
}

void TAppIniCreateBox::btnBrowseClick()
{
    platform::ItemChoice choice;
    choice.caption = windowTitle();
    choice.label = QStringLiteral("サーバーのコンピュータを選択して下さい。サーバーのコンピュータがリストに無い場合は、[ｷｬﾝｾﾙ]を押してコンピュータ名を入力して下さい。");
    choice.items = knownComputers();
    // Without a choice the optional is empty and the host name typed so far stays.
    if (const std::optional<int> index = m_desktop.chooseItem(choice))
        txtHostName->setText(choice.items.at(*index));
}

void TAppIniCreateBox::btnOkClick()
{
        m_def.ServerHost = txtHostName->text().toLower();
    // The data location is a path that is opened later, so its letter case is kept.
    m_def.SystemDataFolder = platform::joinPath(platform::driveDirectory(m_def.LocalSettingsPath, cmbDrive->currentText()),
                                              txtDataPath->text());
    m_def.DbUser = txtUser->text().toUpper();
    m_def.DbPassword = txtPassword->text().toLower();
    // The mode flags are cleared together first, so a value from an earlier mode cannot remain;
    // the SBC branch below sets GoGlobal again.
    m_def.GoGlobal = m_def.GroupMode = m_def.GroupFlag3 = m_def.GroupFlag4 = false;

    // A host of blanks alone counts as missing. LOCAL needs no host and drops what was typed,
    // while SERVER and SBC stop here without one.
    const bool hostMissing = txtHostName->text().trimmed().isEmpty();
    if (m_def.ConnectionMode == LOCAL) {
        m_def.ServerHost.clear();
    } else if (m_def.ConnectionMode == SERVER && hostMissing) {
        errorBox(QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"), true);
        return;
    } else if (m_def.ConnectionMode == SBC) {
        m_def.GoGlobal = true;
        if (hostMissing) {
            errorBox(QStringLiteral("コンピュータ名が指定されていません。\r"));
            return;
        }
    }
    // The order of this chain matters: the settings file is written only once user and password
    // are both non-blank.
    if (txtUser->text().trimmed().isEmpty()) {
        errorBox(QStringLiteral("データベースのユーザーが指定されていません。\r入力してください。"));
    } else if (txtPassword->text().trimmed().isEmpty()) {
        errorBox(QStringLiteral("データベースのパスワードが指定されていません。\r入力してください。"));
    } else if (!WriteLocalSettings(m_def, false)) {
        errorBox(QStringLiteral("データサーバーの設定を保存できませんでした。\r%1").arg(m_def.LocalSettingsPath));
    } else {
        accept();
    }
}
