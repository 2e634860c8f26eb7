/*
 * Lets the user choose the calculation conditions and corrects periods the export kind does not
 * take. ApplyKind fixes the layout once, each pass over the source-data page then runs Preset and
 * AdaptToData, NormalisePeriod corrects the period on Next, and ApplyTo copies the result into the
 * export object. The kind code, the fiscal start cell and KAISINO are kept between these calls and
 * steer the corrections, so Preset must have run before a click or Next is judged.
 */
#include "ConditionsPage.h"

#include "components/xKikanPanel16.h"
#include "config/PeriodCells.h"
#include "export/ComDataExport.h"
#include "platform/DesktopServices.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Shared by the constructor and AdaptToData, so the caption can return to this text after data of
// income kind 4 has replaced it.
const QString kUtiwakeKyuryo = QStringLiteral("「給料賃金の内訳」を始めとした情報を含める");

// Adding the buttons to the layout makes the group box their parent. Qt keeps radio buttons
// exclusive among siblings, so the tax pair and the income pair do not switch each other off.
QGroupBox *radioGroup(const QString &title, QRadioButton *first, QRadioButton *second)
{
    auto *group = new QGroupBox(title);
    auto *l = new QHBoxLayout(group);
    l->addWidget(first);
    l->addSpacing(24);
    l->addWidget(second);
    l->addStretch();
    return group;
}

QRadioButton *radio(const char *name, const QString &caption)
{
    auto *button = new QRadioButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

TConditionsPage::TConditionsPage(platform::DesktopServices &desktop, QWidget *parent)
    : QWidget(parent)
    , m_desktop(desktop)
{
    Label3a = new QLabel(QStringLiteral("計算条件を指定してください。"));
    QFont bold = Label3a->font();
    bold.setBold(true);
    Label3a->setFont(bold);
    Label3a->setObjectName(QStringLiteral("Label3a"));

    lblKikanComment = new QLabel(
        QStringLiteral("期首月～６ヶ月目までを選ぶと上期、７ヶ月目以降を選ぶと通期として処理します。"));
    lblKikanComment->setObjectName(QStringLiteral("lblKikanComment"));
    lblKikanComment->setWordWrap(true);
    lblKikanComment->hide();

    xKikanPanel3a = new TxKikanPanel16;
    xKikanPanel3a->setObjectName(QStringLiteral("xKikanPanel3a"));
    // With a fixed start a click chooses only the end; xKikanPanel3aMouseUp reads this flag to put
    // the start cell back.
    xKikanPanel3a->setKikanMove(false);
    xKikanPanel3a->setStno(0);
    xKikanPanel3a->setEdno(0);
    xKikanPanel3a->KBDMOUSE = true;
    xKikanPanel3a->BevelLowered = true;
    xKikanPanel3a->setFixedSize(16 * 28 + 8, 30);
    xKikanPanel3a->OnMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { xKikanPanel3aMouseUp(); };
    GroupBox3a = new QGroupBox(QStringLiteral("計算対象期間"));
    GroupBox3a->setObjectName(QStringLiteral("GroupBox3a"));
    {
        auto *l = new QHBoxLayout(GroupBox3a);
        l->addWidget(xKikanPanel3a);
        l->addStretch();
    }

    RadioButton3a = radio("RadioButton3a", QStringLiteral("税込み"));
    RadioButton3b = radio("RadioButton3b", QStringLiteral("税抜き"));
    RadioButton3a->setChecked(true);
    GroupBox3b = radioGroup(QStringLiteral("消費税計算区分"), RadioButton3a, RadioButton3b);
    GroupBox3b->setObjectName(QStringLiteral("GroupBox3b"));

    RadioButton3c = radio("RadioButton3c", QStringLiteral("営業所得用"));
    RadioButton3d = radio("RadioButton3d", QStringLiteral("その他所得用"));
    GroupBox3c = radioGroup(QStringLiteral("所得種類（一般）"), RadioButton3c, RadioButton3d);
    GroupBox3c->setObjectName(QStringLiteral("GroupBox3c"));
    GroupBox3c->hide();

    checkSinkokuUtiwake = new QCheckBox(kUtiwakeKyuryo);
    checkSinkokuUtiwake->setObjectName(QStringLiteral("checkSinkokuUtiwake"));
    GroupSyotokuRendo = new QGroupBox(QStringLiteral("連動対象項目"));
    GroupSyotokuRendo->setObjectName(QStringLiteral("GroupSyotokuRendo"));
    (new QVBoxLayout(GroupSyotokuRendo))->addWidget(checkSinkokuUtiwake);
    GroupSyotokuRendo->hide();

    Label3b = new QLabel(QStringLiteral("計算条件が正しく指定されているか確認し、[次へ]をクリックしてください。"));
    Label3b->setObjectName(QStringLiteral("Label3b"));
    Label3b->setWordWrap(true);

    // Hidden groups take no room, so a group moves up to the place of a hidden one above
    // it: the income-kind group to the period's place, and without both of them the tax
    // group there and the linkage group to the tax group's place.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label3a);
    layout->addWidget(GroupBox3a);
    layout->addWidget(lblKikanComment);
    layout->addWidget(GroupBox3c);
    layout->addWidget(GroupBox3b);
    layout->addWidget(GroupSyotokuRendo);
    layout->addStretch(1);
    layout->addWidget(Label3b);
}

TConditionsPage::~TConditionsPage()
{
    // The selector outlives this part of the page by a moment: it must not call back.
    xKikanPanel3a->OnMouseUp = nullptr;
}

bool TConditionsPage::isHalfYearKind() const
{
    return m_kind == QStringLiteral("HJ") || m_kind == QStringLiteral("RC");
}

// Kinds not named here, such as UG_G, keep the constructor's settings. Nothing undoes an earlier
// call, so a second one with another code would mix two layouts.
void TConditionsPage::ApplyKind(const QString &kindCode)
{
    m_kind = kindCode;
    if (isHalfYearKind()) {
        // Switching the selector off and on again repaints its cells in the enabled colours.
        xKikanPanel3a->setEnabled(false);
        xKikanPanel3a->setEnabled(true);
        xKikanPanel3a->setKikanMove(false);
    } else if (m_kind == QStringLiteral("SY")) {
        xKikanPanel3a->setKikanMove(true);
        GroupBox3b->hide();
    } else if (m_kind == QStringLiteral("ST")) {
        GroupSyotokuRendo->show();
        checkSinkokuUtiwake->setChecked(false);
    }
}

void TConditionsPage::Preset(const TSourceData &data)
{
    // Kept because a click may move the selector's start; the mouse handler and pinHalfOrWholeYear
    // restore it from here.
    m_fiscalStartCell = data.FiscalStartCell;
    m_kaisiNo = data.KAISINO;
    xKikanPanel3a->SetPeriod(data.SIME, data.KAISI, data.KIMATU, data.KISHU);
    xKikanPanel3a->setStno(data.FiscalStartCell);
    xKikanPanel3a->setEdno(data.FiscalEndCell);
    if (data.TAXDEFUH == 0)
        RadioButton3a->setChecked(true);
    else if (data.TAXDEFUH == 1)
        RadioButton3b->setChecked(true);
}

// Only the half-year kinds and ST react. For ST, income kinds 1 and 2 show the choice in
// GroupBox3c, 3 and 4 hide it, and 4 alone gets a different caption. Other values leave the page
// as it was.
void TConditionsPage::AdaptToData(int syotokuSyurui)
{
    if (isHalfYearKind()) {
        lblKikanComment->show();
        return;
    }
    if (m_kind != QStringLiteral("ST") || syotokuSyurui < 1 || syotokuSyurui > 4)
        return;
    // The income-tax kind links information, not a period: the period group goes and
    // the tax treatment is the data's own.
    Label3a->setText(QStringLiteral("連動情報を指定してください。"));
    GroupBox3a->hide();
    if (syotokuSyurui <= 2) {
        GroupBox3c->show();
        checkSinkokuUtiwake->setText(kUtiwakeKyuryo);
    } else {
        GroupBox3c->hide();
        checkSinkokuUtiwake->setText(syotokuSyurui == 4 ? QStringLiteral("「収入金額の内訳」を始めとした情報を含める")
                                                        : kUtiwakeKyuryo);
    }
    // Disabled buttons keep their checked state, so ApplyTo still exports the treatment Preset
    // took from the data.
    GroupBox3b->setEnabled(false);
    RadioButton3a->setEnabled(false);
    RadioButton3b->setEnabled(false);
    RadioButton3c->setChecked(true);
    Label3b->setText(QStringLiteral("正しく指定されているか確認し、[次へ]をｸﾘｯｸしてください。"));
}

// The start returns to the fiscal start cell, then the end is rounded up. With KAISINO 1 an end at
// cell 5 becomes 7 and one at 9 becomes 15. With KAISINO 2 or more an end other than 15 becomes 15
// and the user is told; a range already ending at 15 passes silently, so Next does not repeat the
// message after a corrected click.
void TConditionsPage::pinHalfOrWholeYear(const QString &midYearText)
{
    TxKikanPanel16 &p = *xKikanPanel3a;
    p.setStno(m_fiscalStartCell);
    if (m_kaisiNo == 1) {
        if (p.Edno() <= 7)
            p.setEdno(7);
        else if (p.Edno() <= 15)
            p.setEdno(15);
    } else if (m_kaisiNo >= 2 && !(p.Stno() == m_fiscalStartCell && p.Edno() == 15)) {
        // Bookkeeping began within the year: there is no first half to export.
        p.setEdno(15);
        m_desktop.showMessage(platform::MessageKind::Information, midYearText);
    }
}

// Steps back a single cell and leaves the end alone.
void TConditionsPage::moveStartOffSettlementCell()
{
    if (IsSettlementCell(xKikanPanel3a->Stno()))
        xKikanPanel3a->setStno(xKikanPanel3a->Stno() - 1);
}

// Corrects the selection after the click has been taken. For UG_G with LastNo 12, an end at 11
// becomes 15; otherwise an end at 9 moves to 10 if cell 10 is a settlement cell.
void TConditionsPage::xKikanPanel3aMouseUp()
{
    TxKikanPanel16 &p = *xKikanPanel3a;
    if (!p.KikanMove())
        p.setStno(m_fiscalStartCell); // the start is fixed; the click chose the end
    if (isHalfYearKind()) {
        pinHalfOrWholeYear(QStringLiteral("期中開始のため、計算対象期間は「通期」を設定します。\r"));
    } else if (m_kind == QStringLiteral("SY")) {
        moveStartOffSettlementCell();
    } else if (m_kind == QStringLiteral("UG_G")) {
        // The statement covers whole quarters: an end just before the settlement cell
        // takes the settlement in, and the last month takes the year end.
        if (p.LastNo() == p.Edno() + 1)
            p.setEdno(15);
        else if (p.Edno() <= 14 && IsSettlementCell(p.Edno() + 1))
            p.setEdno(p.Edno() + 1);
    }
}

// Applies the click's correction for a user who never clicked the selector. UG_G is not touched
// here; its rounding happens in the mouse handler alone.
void TConditionsPage::NormalisePeriod()
{
    if (isHalfYearKind())
        pinHalfOrWholeYear(QStringLiteral("期中開始のため、計算対象期間は通期に設定します。\r"));
    else if (m_kind == QStringLiteral("SY"))
        moveStartOffSettlementCell();
}

void TConditionsPage::ApplyTo(TComDataExport &e) const
{
    e.StartNo = xKikanPanel3a->Stno();
    e.EndNo = xKikanPanel3a->Edno();
    e.LastNo = xKikanPanel3a->LastNo();
    e.TaxExcluded = RadioButton3a->isChecked() ? 0 : 1;
    if (m_kind != QStringLiteral("ST"))
        return;
    // The group's own visibility: the page itself may not be on screen.
    if ((e.SyotokuSyurui == 1 || e.SyotokuSyurui == 2) && !GroupBox3c->isHidden()) {
        if (RadioButton3c->isChecked())
            e.SyotokuSyurui = 1;
        else if (RadioButton3d->isChecked())
            e.SyotokuSyurui = 2;
    }
    e.IncludeUtiwake = checkSinkokuUtiwake->isChecked();
}

// isVisibleTo asks whether the selector would show if the page did, so the answer holds before the
// page is on screen; it is false once AdaptToData has hidden the period group.
bool TConditionsPage::periodTakesFocus() const
{
    return xKikanPanel3a->isEnabled() && xKikanPanel3a->isVisibleTo(this);
}

void TConditionsPage::focusPeriod()
{
    xKikanPanel3a->setFocus();
}
