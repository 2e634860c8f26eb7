#include "AppIniCreateBox.h"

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
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// This computer and the hosts named in /etc/hosts.
QStringList knownComputers()
{
    QStringList hosts{platform::computerName()};
    QFile file(QStringLiteral("/etc/hosts"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString line = QString::fromLocal8Bit(file.readLine()).section(u'#', 0, 0).simplified();
            const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
            for (qsizetype i = 1; i < parts.size(); ++i) {
                if (!hosts.contains(parts[i]))
                    hosts << parts[i];
            }
        }
    }
    return hosts;
}

void errorBox(const QString &text, platform::MessageButtons buttons = platform::MessageButtons::Ok)
{
    platform::showMessage(platform::MessageKind::Error, text, buttons,
                          buttons == platform::MessageButtons::Yes ? platform::MessageResult::Yes
                                                                   : platform::MessageResult::Ok);
}

} // namespace

TAppIniCreateBox::TAppIniCreateBox(QWidget *parent)
    : QDialog(parent)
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

    const TSystemDef &def = SystemDef();
    m_sectionKind = 1;
    txtDataPath->setText(def.ServerDir);
    txtUser->setText(def.DbUser);
    txtPassword->setText(def.DbPassword);
    m_ready = true;
}

void TAppIniCreateBox::showEvent(QShowEvent *event)
{
    LoadConnectionSection(m_sectionKind);
    const TSystemDef &def = SystemDef();
    txtHostName->setText(def.ServerHost);
    const int index = cmbDrive->findText(platform::driveOfPath(def.LocalSettingsPath, def.SystemDataFolder).toUpper());
    cmbDrive->setCurrentIndex(index >= 0 ? index : 0);
    txtUser->setText(def.DbUser);
    txtPassword->setText(def.DbPassword);
    QDialog::showEvent(event);
}

void TAppIniCreateBox::btnBrowseClick()
{
    bool ok = false;
    const QString host = QInputDialog::getItem(
        this, windowTitle(),
        QStringLiteral("サーバーのコンピュータを選択して下さい。サーバーのコンピュータがリストに無い場合は、[ｷｬﾝｾﾙ]を押してコンピュータ名を入力して下さい。"),
        knownComputers(), 0, false, &ok);
    if (ok && !host.isEmpty())
        txtHostName->setText(host);
}

void TAppIniCreateBox::btnOkClick()
{
    TSystemDef &def = SystemDef();
    def.ServerHost = txtHostName->text().toLower();
    // The data location is a path that is opened later, so its letter case is kept.
    def.SystemDataFolder = platform::joinPath(platform::driveDirectory(def.LocalSettingsPath, cmbDrive->currentText()),
                                              txtDataPath->text());
    def.DbUser = txtUser->text().toUpper();
    def.DbPassword = txtPassword->text().toLower();
    def.GoGlobal = def.GroupMode = def.GroupFlag3 = def.GroupFlag4 = false;

    const bool hostMissing = txtHostName->text().trimmed().isEmpty();
    if (def.ConnectionMode == LOCAL) {
        def.ServerHost.clear();
    } else if (def.ConnectionMode == SERVER && hostMissing) {
        errorBox(QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"), platform::MessageButtons::Yes);
        return;
    } else if (def.ConnectionMode == SBC) {
        def.GoGlobal = true;
        if (hostMissing) {
            errorBox(QStringLiteral("コンピュータ名が指定されていません。\r"));
            return;
        }
    }
    if (txtUser->text().trimmed().isEmpty()) {
        errorBox(QStringLiteral("データベースのユーザーが指定されていません。\r入力してください。"));
    } else if (txtPassword->text().trimmed().isEmpty()) {
        errorBox(QStringLiteral("データベースのパスワードが指定されていません。\r入力してください。"));
    } else if (!WriteLocalSettings(false)) {
        errorBox(QStringLiteral("データサーバーの設定を保存できませんでした。\r%1").arg(def.LocalSettingsPath));
    } else {
        accept();
    }
}
