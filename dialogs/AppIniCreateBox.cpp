#include "AppIniCreateBox.h"

#include "platform/DesktopServices.h"

#include "config/FolderLayout.h"
#include "config/SystemDef.h"
#include "platform/DriveMap.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QDir>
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
    txtHostName->setObjectName(QStringLiteral("txtHostName"));
    txtHostName->setToolTip(QStringLiteral("接続先のコンピューター名またはIPアドレスを入力して下さい。"));
    grid->addWidget(txtHostName, 0, 1);
    auto *browse = new QPushButton(QStringLiteral("参照"));
    browse->setToolTip(QStringLiteral("ネットワークに接続されているコンピュータを表示します。"));
    grid->addWidget(browse, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("データの場所:")), 1, 0);
    cmbDrive = new QComboBox;
    cmbDrive->setObjectName(QStringLiteral("cmbDrive"));
    cmbDrive->setEditable(true);
    cmbDrive->setInsertPolicy(QComboBox::NoInsert);
    cmbDrive->setToolTip(QStringLiteral("データサーバー上のデータフォルダを、/ から始まるフォルダ名で入力するか一覧から選択して下さい。"));
    grid->addWidget(cmbDrive, 1, 1, 1, 2);
    // The design keeps these two boxes hidden; here the installation's database user and
    // password are set in this dialog.
    grid->addWidget(new QLabel(QStringLiteral("データベースのユーザー:")), 2, 0);
    txtUser = new QLineEdit;
    txtUser->setObjectName(QStringLiteral("txtUser"));
    grid->addWidget(txtUser, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("データベースのパスワード:")), 3, 0);
    txtPassword = new QLineEdit;
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(txtPassword, 3, 1, 1, 2);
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
    txtUser->setText(m_def.DbUser);
    txtPassword->setText(m_def.DbPassword);
    m_ready = true;
}

void TAppIniCreateBox::showEvent(QShowEvent *event)
{
    LoadConnectionSection(m_def, m_sectionKind);
    txtHostName->setText(m_def.ServerHost);
    fillDataPlaces();
    txtUser->setText(m_def.DbUser);
    txtPassword->setText(m_def.DbPassword);
    QDialog::showEvent(event);
}

void TAppIniCreateBox::fillDataPlaces()
{
    QStringList places;
    if (!m_def.SystemDataFolder.isEmpty())
        places << m_def.SystemDataFolder;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const QString directory = platform::driveDirectory(m_def.LocalSettingsPath, QString(QChar(letter)));
        const QString place = QDir::cleanPath(platform::joinPath(directory, m_def.ServerDir));
        if (!places.contains(place))
            places << place;
    }
    cmbDrive->clear();
    cmbDrive->addItems(places);
    cmbDrive->setCurrentIndex(0);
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
    // The data place is a path that is opened later: its letter case is kept.
    QString place = cmbDrive->currentText().trimmed();
    if (!place.isEmpty())
        place = QDir::cleanPath(place);
    m_def.SystemDataFolder = place;
    m_def.DbUser = txtUser->text().toUpper();
    // Firebird compares passwords with their letter case, so the password stays as typed.
    m_def.DbPassword = txtPassword->text();
    m_def.GoGlobal = m_def.GroupMode = m_def.GroupFlag3 = m_def.GroupFlag4 = false;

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
    if (m_def.ConnectionMode != LOCAL && !QDir::isAbsolutePath(place)) {
        errorBox(QStringLiteral("データの場所が正しくありません。\rデータサーバー上のデータフォルダを、/ から始まるフォルダ名で入力してください。"));
        cmbDrive->setFocus();
        return;
    }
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
