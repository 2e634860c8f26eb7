#pragma once
// TForm1: the program's one main window, the linkage wizard. It owns the caller
// protocol (fields from the command line, exit notice at destruction), runs the two
// start-up stages and drives the pages: introduction, source data, the conditions of
// other export kinds, the intermediate file and the summary with Finish.

#include "steps/SourceData.h"
#include "config/CommandLine.h"
#include "export/HojinZeiGenkaDataExport.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class AppContext;
namespace steps {
class TSourceDataSelection;
}
class TDM;
class TxWizard;
class TConditionsPage;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    /// The window works with the program's context: its settings, desktop and, after
    /// the second start-up stage, its data module.
    explicit TForm1(AppContext &ctx, QWidget *parent = nullptr);
    /// Destruction: saves the target product's settings, frees what the window owns and
    /// sends the exit notice to a caller.
    ~TForm1() override;

    /// Window creation. False when the process must end now (the box was shown).
    bool FormCreate(const QStringList &arguments);
    /// Second start-up stage. False when the application must end (the box was shown).
    bool InitApplication();

    /// Texts of the pages and removal of the pages the export kind does not use.
    void ApplyExportKind(const QString &kindCode);
    /// Runs the wizard as another export kind of the family (tests and rdrendo-kind);
    /// set before FormCreate. The export object keeps the build's kind.
    void setKindOverride(const QString &kindCode) { m_kindOverride = kindCode; }

    int ResultCode = 2;
    std::uint32_t CallerWindow = 0;
    std::int32_t CallerMessage = 0;
    std::int32_t CallerNumber = 0;
    QString CallerFilePath;
    QString SystemDrive;
    QString DocumentsFolder;
    bool LoggedOn = false;
    bool DataConnected = false;
    QString InitErrorText;
    std::unique_ptr<TComDataExport> Exporter;
    /// The context's data module, once the second start-up stage created it.
    TDM *DM = nullptr;
    /// The opened data set's basic settings (set by the source-data step).
    std::optional<TSourceData> SourceData;

    // Controls named as the pages name them.
    TxWizard *Wizard1 = nullptr;
    QPushButton *Button1 = nullptr;   // Back
    QPushButton *Button2 = nullptr;   // Next
    QPushButton *btnCancel = nullptr;
    QPlainTextEdit *Memo1a = nullptr;
    QPlainTextEdit *Memo1b = nullptr;
    QLabel *Label2a = nullptr;
    QPushButton *btnDataSentaku = nullptr;
    QTableWidget *listDataInfo = nullptr;
    // Controls of pages that a kind may remove are guarded: they go with their page.
    QPointer<QCheckBox> SakuseiCheck9;
    QPointer<QTableWidget> KamokuList9a;
    QPointer<QTableWidget> KamokuList9b;
    QPointer<QFrame> pnlHojinIryou;
    QPointer<TConditionsPage> Page3; // page3: calculation period and tax conditions
    QPointer<QLabel> Label4a;
    QPointer<QLineEdit> Edit4a;
    QPointer<QPushButton> BitBtn4a;
    QPlainTextEdit *Memo5b = nullptr;

    // Events and operations of the pages.
    void Wizard1NextClicking(bool finalState, bool &allowChange);
    void Wizard1NextClick(bool finalState);
    void Wizard1PageChanged();
    void btnCancelClick();
    void BitBtn4aClick();
    void SakuseiCheck9Click();
    /// "データ選択を開く": lets go of the open data set, runs the data selection and lists
    /// what was chosen.
    void btnDataSentakuClick();
    bool CheckSourceDataPage();
    /// Shows the logon dialog; true when an operator logged on.
    bool Logon();
    /// What the first showing of the window does: logon, operator settings, era table.
    void FirstShow();
    void ApplyDataKindToEquityPage();
    void BuildSummary();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildPages();
    void saveTargetSettings();
    void CloseDataAndLogOff();
    bool hasCaller() const { return CallerWindow != 0; }
    QString kind() const;

    void warn(const QString &text);
    steps::TSourceDataSelection &selection();
    /// Closes the window as the program's own decision (ResultCode stands as set).
    void closeByProgram();

    AppContext &m_ctx;
    std::unique_ptr<steps::TSourceDataSelection> m_selection;
    bool m_closingByProgram = false;
    bool m_exporting = false;
    bool m_shownOnce = false;
    QString m_kindOverride;
    QList<QPointer<QWidget>> m_page9Controls;
};
