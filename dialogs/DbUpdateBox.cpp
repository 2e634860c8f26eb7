/*
 * Lets the operator see and run the pending steps of a database update. SetParams stores the
 * launch parameters, Execute fills the list through PrepareUpdate and runs the dialog, and OK
 * leads to runUpdate, which leaves the work to m_updater and mirrors each finished step in the
 * list. The run processes events between steps, so m_running guards against a second start, a
 * cancel or a close while it is set. SetParams has to come before Execute, which reads m_kind and
 * m_version when it starts.
 */
#include "dialogs/DbUpdateBox.h"
#include "context/AppContext.h"

#include "config/SystemDef.h"
#include "datastore/DataModule.h"
#include "platform/DesktopServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString versionText(const TDbVersion &v)
{
    return QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Revision);
}

// A square of the kind's colour: red for the system database, green for company data.
QPixmap kindPicture(int kind)
{
    QPixmap p(32, 32);
    p.fill(kind == 0 ? QColor(0xC0, 0x20, 0x20) : QColor(0x20, 0x90, 0x30));
    return p;
}

} // namespace

TDbUpdateBox::TDbUpdateBox(QObject *owner, AppContext &ctx)
    : QDialog(nullptr)
    , m_ctx(ctx)
    , m_dm(ctx.dm())
    , m_updater(m_dm)
{
    setObjectName(QStringLiteral("DbUpdateBox"));
    // The dialog has no Qt parent, so this connection is what ties its lifetime to the owner.
    if (owner)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    setWindowTitle(QStringLiteral("データベースの更新"));
    auto *top = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    lblPicture = new QLabel;
    lblTitle = new QLabel;
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    head->addWidget(lblPicture);
    head->addWidget(lblTitle, 1);
    top->addLayout(head);
    lblWarning = new QLabel(QStringLiteral("バックアップを取得せずに、この処理を行うと元に戻すことが出来ません。\n"
                                           "必ずバックアップを取得後に実行することを強く推奨します。"));
    lblWarning->setStyleSheet(QStringLiteral("color: red;"));
    top->addWidget(lblWarning);
    lvSteps = new QTreeWidget;
    lvSteps->setObjectName(QStringLiteral("lvSteps"));
    lvSteps->setRootIsDecorated(false);
    lvSteps->setHeaderLabels({QStringLiteral("Ver."), QStringLiteral("説明"), QStringLiteral("状況")});
    lvSteps->header()->resizeSection(0, 60);
    lvSteps->header()->resizeSection(1, 280);
    lvSteps->header()->resizeSection(2, 80);
    lvSteps->setMinimumSize(440, 200);
    top->addWidget(lvSteps);
    lblDescription = new QLabel;
    lblDescription->setWordWrap(true);
    lblDescription->setMinimumHeight(40);
    top->addWidget(lblDescription);
    cboxConsent = new QCheckBox(QStringLiteral("データの更新に同意します。"));
    cboxConsent->setObjectName(QStringLiteral("cboxConsent"));
    top->addWidget(cboxConsent);
    pnlProgress = new QWidget;
    auto *progress = new QVBoxLayout(pnlProgress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addWidget(new QLabel(QStringLiteral("データの更新中です…")));
    pbSteps = new QProgressBar;
    progress->addWidget(pbSteps);
    pnlProgress->hide();
    top->addWidget(pnlProgress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);

    connect(cboxConsent, &QCheckBox::toggled, this, [this] { updateOkButton(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { runUpdate(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // The button stays enabled during a run, so a click can arrive while events are processed
        // between steps.
        if (!m_running)
            done(ResultCancel);
    });
    // Column 1 shows the title and carries the longer description under Qt::UserRole. The item is
    // null when the list is cleared, which empties the label.
    connect(lvSteps, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        lblDescription->setText(item ? item->data(1, Qt::UserRole).toString() : QString());
    });
}

void TDbUpdateBox::SetParams(const QStringList &params)
{
    for (const QString &line : params) {
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines without "=" and lines with an empty key. "Version=1.2" gives eq 7, key
        // "Version" and value "1.2"; later "=" signs stay in the value.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        // toInt gives 0 for text that is not a number, so "Kind=abc" selects the system database,
        // while "Kind=7" becomes 1.
        if (key == u"Kind")
            m_kind = value.toInt() == 0 ? 0 : 1;
        else if (key == u"Version")
            m_version = value;
        else if (key == u"DataPath")
            m_updater.DataFolder = value;
    }
}

void TDbUpdateBox::PrepareUpdate(int kind, const QString &versionText)
{
    m_kind = kind == 0 ? 0 : 1;
    const bool company = m_kind == 1;
    lblPicture->setPixmap(kindPicture(m_kind));
    lblTitle->setText(company ? QStringLiteral("会計データの更新を行います。") : QStringLiteral("システムデータの更新を行います。"));
    // The system database needs no consent: warning, tick box and Cancel disappear together, and
    // updateOkButton then enables OK at once.
    lblWarning->setVisible(company);
    cboxConsent->setVisible(company);
    cboxConsent->setChecked(false);
    btnCancel->setVisible(company);
    m_updater.PrepareUpdate(m_kind, versionText);
    m_updater.TakeNotices().Show(m_dm.errors(), m_ctx.desktop());
    lvSteps->clear();
    // Rows follow the order of Pending(), because runUpdate uses a step's index as its row number.
    for (const TDbUpdateListRec *step : m_updater.Pending()) {
        auto *item = new QTreeWidgetItem(lvSteps, {::versionText(step->Version), step->Title, QString()});
        item->setData(1, Qt::UserRole, step->Description);
    }
    if (lvSteps->topLevelItemCount() > 0)
        lvSteps->setCurrentItem(lvSteps->topLevelItem(0));
    // With no pending steps the range is 0 to 0, which QProgressBar draws as a busy indicator.
    pbSteps->setRange(0, int(m_updater.Pending().size()));
    pbSteps->setValue(0);
    // Called directly because clearing a box that was not ticked emits no toggled signal.
    updateOkButton();
}

void TDbUpdateBox::updateOkButton()
{
    // isHidden tells whether the box was hidden on purpose. isVisible would also be false before
    // the dialog is shown, and would then enable OK without consent.
    btnOK->setEnabled(!m_running && (cboxConsent->isHidden() || cboxConsent->isChecked()));
}

int TDbUpdateBox::Execute(bool)
{
    PrepareUpdate(m_kind, m_version);
    const int result = m_ctx.desktop().runDialog(*this);
    // The object schedules its own deletion, so it must live on the heap and must not be used once
    // control is back in the event loop.
    deleteLater();
    // A plain Qt rejection is 0 and becomes 2; the dialog's own codes 1, 2 and 4 pass through.
    return result == QDialog::Rejected ? ResultCancel : result;
}

void TDbUpdateBox::runUpdate()
{
    if (m_running || !btnOK->isEnabled())
        return;
    m_running = true;
    setResult(ResultRetry);
    updateOkButton();
    pnlProgress->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_updater.onStepFinished = [this](int index, const QString &status) {
        // An index without a row is skipped.
        if (QTreeWidgetItem *item = lvSteps->topLevelItem(index)) {
            item->setText(2, status);
            item->setIcon(2, style()->standardIcon(status == QStringLiteral("完了") ? QStyle::SP_DialogApplyButton
                                                                                   : QStyle::SP_DialogCancelButton));
            lvSteps->setCurrentItem(item);
        }
        // A step with another status leaves the bar where it was: if step 0 succeeds and step 1
        // fails, it stays at 1.
        if (status == QStringLiteral("完了"))
            pbSteps->setValue(index + 1);
        // Run blocks the event loop, so this repaints the window after each step. It also lets
        // input in, which is why m_running exists.
        QApplication::processEvents();
    };
    const int result = m_updater.Run();
    QApplication::restoreOverrideCursor();
    pnlProgress->hide();
    m_updater.TakeNotices().Show(m_dm.errors(), m_ctx.desktop());
    // Cleared only after the notices were shown, so Escape and close stay blocked until the result
    // is settled.
    m_running = false;
    done(result == TDbUpdater::RunOk ? ResultOk : ResultRetry);
}

void TDbUpdateBox::keyPressEvent(QKeyEvent *event)
{
    // QDialog would answer Escape with reject even during a run, so the key is handled here and
    // not passed on.
    if (event->key() == Qt::Key_Escape) {
        if (!m_running)
            done(ResultCancel);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDbUpdateBox::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
