#pragma once
// Page "page3" of the wizard, the calculation conditions of the export kinds that keep
// it: the calculation period on the period selector, the consumption-tax treatment and,
// for the income-tax kind, the income kind and the breakdown information. The page
// owns its rules: how each kind sets it up, the preset from the chosen data, the
// adjustment of a finished selection (half year or whole year, settlement cells) and
// what it hands to the export object for the summary.

#include "steps/SourceData.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TComDataExport;
class TxKikanPanel16;
namespace platform {
class DesktopServices;
}

class TConditionsPage : public QWidget {
    Q_OBJECT
public:
    /// The information boxes of the period rules go through desktop.
    explicit TConditionsPage(platform::DesktopServices &desktop, QWidget *parent = nullptr);
    ~TConditionsPage() override;

    /// Settings of the export kind, made once when the window is created.
    void ApplyKind(const QString &kindCode);
    /// The period of the chosen data and its consumption-tax treatment (when page 2 is
    /// left, before the data's settings go to the export object).
    void Preset(const TSourceData &data);
    /// After page 2 passed its check: the layout for the kind and the data's income kind.
    void AdaptToData(int syotokuSyurui);
    /// A selection on the period selector is finished.
    void xKikanPanel3aMouseUp();
    /// Next on this page: the period is made one the export accepts.
    void NormalisePeriod();
    /// The page's choices into the export object (before the summary is built).
    void ApplyTo(TComDataExport &exporter) const;
    /// Whether the period selector can take the focus (enabled and shown on the page).
    bool periodTakesFocus() const;
    /// The focus onto the period selector, where the page's work starts.
    void focusPeriod();

private:
    // Controls named as the page names them.
    QLabel *Label3a = nullptr;
    QLabel *lblKikanComment = nullptr;
    QGroupBox *GroupBox3a = nullptr;
    TxKikanPanel16 *xKikanPanel3a = nullptr;
    QGroupBox *GroupBox3b = nullptr;
    QRadioButton *RadioButton3a = nullptr;
    QRadioButton *RadioButton3b = nullptr;
    QGroupBox *GroupBox3c = nullptr;
    QRadioButton *RadioButton3c = nullptr;
    QRadioButton *RadioButton3d = nullptr;
    QGroupBox *GroupSyotokuRendo = nullptr;
    QCheckBox *checkSinkokuUtiwake = nullptr;
    QLabel *Label3b = nullptr;

    bool isHalfYearKind() const;
    /// The corporate and consolidated kinds' period: the first half or the whole year
    /// from the fiscal start; with bookkeeping starting within the year, the whole year
    /// only (the box text when the range had to be changed).
    void pinHalfOrWholeYear(const QString &midYearText);
    void moveStartOffSettlementCell();

    platform::DesktopServices &m_desktop;
    QString m_kind;
    int m_fiscalStartCell = 0;
    int m_kaisiNo = 0;
};
