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
class TDataSetExport;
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

    /// The outcome the program returns and a caller is sent: 0 created, 1 cancelled or
    /// ended with a notice, 2 failed.
    int resultCode() const { return ResultCode; }
    /// True while an operator is logged on through the window.
    bool loggedOn() const { return LoggedOn; }
    /// The context's data module, once the second start-up stage created it.
    TDM *dataModule() const { return DM; }
    /// The export object, once window creation made it.
    TComDataExport *exporter() const { return Exporter.get(); }
    const QString &documentsFolder() const { return DocumentsFolder; }

    // What window creation and the source-data step leave, for starting the window on a
    // later step (tests).
    /// The caller's fields, as the caller form of the command line gives them.
    void setCaller(const TCallerArgs &caller);
    void setExporter(std::unique_ptr<TComDataExport> exporter) { Exporter = std::move(exporter); }
    /// The system drive and the documents folder that a name without a folder goes to.
    void setFolders(const QString &systemDrive, const QString &documentsFolder);
    /// Lists a chosen data set on page 2 as the data selection does (lines "項目=内容").
    void showSourceData(const QStringList &infoLines, const TSourceData &data);
    /// The data set in folder that dm has open becomes the window's, listed on page 2
    /// and released when the window closes.
    void adoptOpenData(TDM &dm, const QString &folder);

    // The controls that the pages' keys and buttons work through.
    TxWizard *wizard() const { return Wizard1; }
    QPushButton *backButton() const { return Button1; }
    QPushButton *nextButton() const { return Button2; }
    QPushButton *cancelButton() const { return btnCancel; }
    /// The controls of page 4 and page 3; null when the kind or the caller removed the page.
    QLineEdit *fileEdit() const;
    QPushButton *browseButton() const;
    TConditionsPage *conditionsPage() const;
    QPlainTextEdit *summaryMemo() const { return Memo5b; }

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
    int ResultCode = 2;
    std::uint32_t CallerWindow = 0;
    std::int32_t CallerMessage = 0;
    std::int32_t CallerNumber = 0;
    QString CallerFilePath;
    QString SystemDrive;
    QString DocumentsFolder;
    bool LoggedOn = false;
    QString InitErrorText;
    std::unique_ptr<TComDataExport> Exporter;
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

    void buildPages();
    void saveTargetSettings();
    void CloseDataAndLogOff();
    bool hasCaller() const { return CallerWindow != 0; }
    QString kind() const;

    void warn(const QString &text);
    /// The road of the chosen data set: its choice, the run and its release.
    steps::TDataSetExport &dataSet();
    /// Closes the window as the program's own decision (ResultCode stands as set).
    void closeByProgram();

    AppContext &m_ctx;
    std::unique_ptr<steps::TDataSetExport> m_dataSet;
    bool m_closingByProgram = false;
    bool m_exporting = false;
    bool m_shownOnce = false;
    QString m_kindOverride;
    QList<QPointer<QWidget>> m_page9Controls;
};
