/*
 * Runs the export wizard from start to result code. FormCreate builds the exporter and trims the
 * pages to its kind, InitApplication supplies the data module, and the first showing of the window
 * logs the user on; they must come in that order. Each Next passes through Wizard1NextClicking,
 * which checks the page and moves its input into the exporter, and Finish runs the export through
 * the shared data-set object. ResultCode is set along the way, closeEvent releases the data and
 * the logon, and the destructor posts the code to a calling program.
 */
#include "Form1.h"
#include "datastore/DbErrorText.h"

#include "ConditionsPage.h"
#include "components/xKikanPanel16.h"
#include "steps/DataSetExport.h"
#include "steps/SettingsMemo.h"
#include "steps/SourceDataStep.h"
#include "steps/RegisterCheck.h"
#include "steps/Summary.h"
#include "steps/ExporterStart.h"
#include "steps/Startup.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "components/Fonts.h"
#include "components/xWizard.h"
#include "datastore/DataModule.h"
#include "dialogs/Logon.h"
#include "depreciation/MonthArithmetic.h"
#include "depreciation/WarekiLib.h"
#include "platform/CallerNotice.h"
#include "platform/Environment.h"
#include "platform/DesktopServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using platform::MessageKind;

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

// A page: heading at the top, content in the middle, footer line at the bottom.
QWidget *makePage(QLabel *head, QWidget *content, const QString &footer)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    if (head)
        layout->addWidget(head);
    // The stretch factor gives the content the spare height, which keeps the footer at the bottom;
    // without content an empty stretch does the same.
    if (content)
        layout->addWidget(content, 1);
    else
        layout->addStretch(1);
    if (!footer.isEmpty()) {
        auto *foot = new QLabel(footer, page);
        foot->setWordWrap(true);
        layout->addWidget(foot);
    }
    return page;
}

QPlainTextEdit *borderlessMemo()
{
    auto *memo = new QPlainTextEdit;
    memo->setReadOnly(true);
    // The panel around the memos is disabled so they take no input, but they read as text.
    QPalette pal = memo->palette();
    pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
    memo->setPalette(pal);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return memo;
}

QTableWidget *kamokuGrid(int rows)
{
    auto *grid = new QTableWidget(rows, 2);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setColumnWidth(0, 200);
    grid->setColumnWidth(1, 200);
    for (int r = 0; r < rows; ++r)
        grid->setRowHeight(r, 18);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

} // namespace

TForm1::TForm1(AppContext &ctx, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(677, 439);
    QFont f(kPGothic);
    f.setPixelSize(13);
    setFont(f);

    auto *layout = new QVBoxLayout(this);
    Wizard1 = new TxWizard(this);
    Wizard1->setObjectName(QStringLiteral("Wizard1"));
    layout->addWidget(Wizard1, 1);
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(this);
    Button2 = new QPushButton(this);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addSpacing(8);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Must come before the connections and the tab order below: it creates BitBtn4a,
    // SakuseiCheck9, btnDataSentaku and Memo5b, which they use.
    buildPages();
    Wizard1->setBackButton(Button1);
    Wizard1->setNextButton(Button2);
    // The two callbacks split the work: the first can refuse the page change through allow, the
    // second acts only when the last page is finished.
    Wizard1->OnNextClicking = [this](bool finalState, bool &allow) { Wizard1NextClicking(finalState, allow); };
    Wizard1->OnNextClick = [this](bool finalState) { Wizard1NextClick(finalState); };
    connect(Wizard1, &TxWizard::pageChanged, this, &TForm1::Wizard1PageChanged);
    connect(btnCancel, &QPushButton::clicked, this, &TForm1::btnCancelClick);
    connect(BitBtn4a.data(), &QPushButton::clicked, this, &TForm1::BitBtn4aClick);
    connect(SakuseiCheck9.data(), &QCheckBox::clicked, this, &TForm1::SakuseiCheck9Click);
    connect(btnDataSentaku, &QPushButton::clicked, this, &TForm1::btnDataSentakuClick);

    // Tab walks the page's controls first, then Back, Next and Cancel.
    setTabOrder(Memo5b, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, btnCancel);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Adds the pages of all kinds in one go; ApplyExportKind removes those its kind does not use.
// Texts that need the program or target name stay empty here and are filled there as well.
void TForm1::buildPages()
{
    // page1: the introduction.
    {
        auto *panel = new QFrame;
        panel->setEnabled(false);
        auto *l = new QVBoxLayout(panel);
        Memo1a = borderlessMemo();
        Memo1a->setObjectName(QStringLiteral("Memo1a"));
        Memo1a->setBackgroundRole(QPalette::Button);
        Memo1a->viewport()->setAutoFillBackground(false);
        Memo1a->setMaximumHeight(60);
        Memo1b = borderlessMemo();
        Memo1b->setObjectName(QStringLiteral("Memo1b"));
        l->addWidget(Memo1a);
        l->addWidget(Memo1b, 1);
        Wizard1->addPage(QStringLiteral("page1"), makePage(nullptr, panel, QString()));
    }
    // page2: the source data.
    {
        Label2a = heading(QString(), nullptr);
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        btnDataSentaku = new QPushButton(QStringLiteral("データ選択を開く"));
        btnDataSentaku->setObjectName(QStringLiteral("btnDataSentaku"));
        auto *row = new QHBoxLayout;
        row->addWidget(btnDataSentaku);
        row->addStretch();
        l->addLayout(row);
        // Starts without rows: CheckSourceDataPage and Wizard1PageChanged take an empty list as no
        // data chosen.
        listDataInfo = new QTableWidget(0, 2);
        listDataInfo->setObjectName(QStringLiteral("listDataInfo"));
        listDataInfo->setHorizontalHeaderLabels({QStringLiteral("項目"), QStringLiteral("内容")});
        listDataInfo->verticalHeader()->hide();
        // The item column as wide as its words, the value column the rest; a long path
        // is shortened in the middle (its tooltip holds it whole) rather than wrapped.
        listDataInfo->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        listDataInfo->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        listDataInfo->setWordWrap(false);
        listDataInfo->setTextElideMode(Qt::ElideMiddle);
        listDataInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
        listDataInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->addWidget(listDataInfo, 1);
        Wizard1->addPage(QStringLiteral("page2"),
                         makePage(Label2a, content,
                                  QStringLiteral("対象のデータが正しく指定されているか確認し、[次へ]をクリックしてください。")));
    }
    // page3: calculation conditions of the kinds that use them.
    Page3 = new TConditionsPage(m_ctx.desktop());
    Wizard1->addPage(QStringLiteral("page3"), Page3);
    // page10: the form of the company overview statement.
    {
        auto *group = new QGroupBox(QStringLiteral("様式の種類"));
        auto *l = new QVBoxLayout(group);
        l->addWidget(new QRadioButton(QStringLiteral("法人事業概況説明書　【旧様式】")));
        auto *newForm = new QRadioButton(QStringLiteral("法人事業概況説明書　【新様式】"));
        newForm->setChecked(true);
        l->addWidget(newForm);
        Wizard1->addPage(QStringLiteral("page10"),
                         makePage(heading(QStringLiteral("連動先の法人事業概況説明書の様式を選択してください。"), nullptr), group,
                                  QStringLiteral("様式の種類が正しく指定されているか確認し、[次へ]をクリックしてください。")));
    }
    // page9: accounts and reasons of the statement of changes in equity.
    {
        auto *content = new QWidget;
        auto *grid = new QGridLayout(content);
        SakuseiCheck9 = new QCheckBox(QStringLiteral("株主資本等変動計算書を作成する"));
        SakuseiCheck9->setObjectName(QStringLiteral("SakuseiCheck9"));
        grid->addWidget(SakuseiCheck9, 0, 0, 1, 2);
        auto *labelA = new QLabel(QStringLiteral("[勘定科目]"));
        auto *labelB = new QLabel(QStringLiteral("[変動事由]"));
        KamokuList9a = kamokuGrid(8);
        KamokuList9b = kamokuGrid(7);
        auto *help = new QPlainTextEdit(QStringLiteral(
            "設定方法について:\n①設定したい項目行でﾏｳｽをﾀﾞﾌﾞ\nﾙｸﾘｯｸすると「選択ﾀﾞｲｱﾛｸﾞ」が開\nきます。\n②「選択ﾀﾞｲｱﾛｸﾞ」のリストより\n"
            "対象項目を選んでください。\n\n\n設定した項目の削除について:\n①削除したい項目行で[Delete]\nｷｰを押してください。"));
        help->setReadOnly(true);
        QPalette pal = help->palette();
        pal.setColor(QPalette::Text, Qt::blue);
        help->setPalette(pal);
        auto *heading9 = new QLabel(QStringLiteral("株主資本等変動計算書で使用する勘定科目と変動事由の割り当てを設定します。"));
        grid->addWidget(labelA, 1, 0);
        grid->addWidget(KamokuList9a, 2, 0);
        grid->addWidget(labelB, 3, 0);
        grid->addWidget(KamokuList9b, 4, 0);
        grid->addWidget(help, 1, 1, 4, 1);
        // SakuseiCheck9 is left out of the list: SakuseiCheck9Click disables the widgets in it,
        // and the box must stay usable to switch them on again.
        for (QWidget *w : std::initializer_list<QWidget *>{heading9, labelA, labelB, help, KamokuList9a, KamokuList9b})
            m_page9Controls << w;

        // A child of the content but not part of its grid, so it can lie over the other controls.
        // ApplyDataKindToEquityPage gives it its size and raises it; the filled background hides
        // what is beneath.
        pnlHojinIryou = new QFrame(content);
        pnlHojinIryou->setObjectName(QStringLiteral("pnlHojinIryou"));
        pnlHojinIryou->setAutoFillBackground(true);
        auto *notice = new QVBoxLayout(pnlHojinIryou);
        auto *caution = new QLabel(QStringLiteral("<b><font color=\"red\">※ 注意 ※</font></b>"));
        notice->addWidget(caution);
        notice->addWidget(new QLabel(QStringLiteral(
            "<b>損益計算書の 「剰余金増加額」 または 「剰余金減少額」の 科目残高が発生して<br>いる場合は該当科目の連動は行われません。<br>"
            "データ連動後に、「法人税のラドミス」より残高を入力する必要があります。</b>")));
        notice->addStretch();
        pnlHojinIryou->hide();
        Wizard1->addPage(QStringLiteral("page9"),
                         makePage(heading9, content,
                                  QStringLiteral("勘定科目、変動事由が正しく割り当てられているか確認し、[次へ]をクリックしてください。")));
    }
    // Pages of other programs of the family; every kind removes them at start.
    for (const char *other : {"page6", "page7", "page8"})
        Wizard1->addPage(QString::fromLatin1(other), new QWidget);
    // page4: the intermediate file.
    {
        Label4a = heading(QString(), nullptr);
        auto *group = new QGroupBox(QStringLiteral("中間ﾌｧｲﾙ"));
        auto *l = new QHBoxLayout(group);
        Edit4a = new QLineEdit;
        Edit4a->setObjectName(QStringLiteral("Edit4a"));
        BitBtn4a = new QPushButton(QStringLiteral("参照"));
        BitBtn4a->setObjectName(QStringLiteral("BitBtn4a"));
        l->addWidget(Edit4a, 1);
        l->addWidget(BitBtn4a);
        auto *content = new QWidget;
        auto *cl = new QVBoxLayout(content);
        cl->addWidget(group);
        cl->addStretch();
        Wizard1->addPage(QStringLiteral("page4"),
                         makePage(Label4a, content,
                                  QStringLiteral("中間ファイル名が正しく指定されているか確認し、[次へ]をクリックしてください。")));
    }
    // page5: the summary.
    {
        auto *head = heading(QStringLiteral("以上で設定が完了しました。"), nullptr);
        Memo5b = new QPlainTextEdit;
        Memo5b->setObjectName(QStringLiteral("Memo5b"));
        Memo5b->setReadOnly(true);
        Memo5b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Memo5b->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont mono(kGothic);
        mono.setPointSize(9);
        Memo5b->setFont(mono);
        Wizard1->addPage(QStringLiteral("page5"),
                         makePage(head, Memo5b, QStringLiteral("内容を確認し、よろしければ[完了]をクリックしてください。")));
    }
}

// The order matters. Saving the settings needs the exporter, the data-set object was built on the
// exporter and so goes before it, and the notice is posted last, when the work above is done.
TForm1::~TForm1()
{
    saveTargetSettings();
    // A window that goes without its close (the program ends on a lost connection)
    // leaves its data set marked: the release would meet the same fault.
    if (m_dataSet)
        m_dataSet->LeaveMarked();
    m_dataSet.reset();
    Exporter.reset();
    // The caller learns the outcome whatever ended the run.
    if (CallerWindow != 0) {
        platform::CallerNotice notice{CallerWindow, std::uint32_t(CallerMessage), CallerNumber, ResultCode};
        platform::postCallerNotice(notice);
    }
}

void TForm1::saveTargetSettings()
{
    // The target product reads the shared values whether or not a file was written.
    if (!Exporter)
        return;
    // The destructor calls this, and an exception escaping from there would end the program, so a
    // standard exception is logged and dropped.
    try {
        Exporter->SaveTargetSettings();
    } catch (const std::exception &e) {
        qWarning("Radomis.ini was not updated: %s", e.what());
    }
}

void TForm1::setCaller(const TCallerArgs &caller)
{
    CallerWindow = caller.CallerWindow;
    CallerMessage = caller.CallerMessage;
    CallerNumber = caller.CallerNumber;
    CallerFilePath = caller.CallerFilePath;
}

QLineEdit *TForm1::fileEdit() const
{
    return Edit4a;
}

QPushButton *TForm1::browseButton() const
{
    return BitBtn4a;
}

TConditionsPage *TForm1::conditionsPage() const
{
    return Page3;
}

// FormCreate sets both values itself, so a call made before it is overwritten.
void TForm1::setFolders(const QString &systemDrive, const QString &documentsFolder)
{
    SystemDrive = systemDrive;
    DocumentsFolder = documentsFolder;
}

// Each line is split at its first equals sign: "Folder=/a=b" gives the item Folder and the value
// /a=b, and a line without the sign gets an empty value. The list and SourceData are replaced
// together, so the page shows the data that CheckSourceDataPage will use.
void TForm1::showSourceData(const QStringList &infoLines, const TSourceData &data)
{
    listDataInfo->setRowCount(0);
    for (const QString &line : infoLines) {
        const int row = listDataInfo->rowCount();
        listDataInfo->insertRow(row);
        listDataInfo->setItem(row, 0, new QTableWidgetItem(line.section(u'=', 0, 0)));
        auto *value = new QTableWidgetItem(line.section(u'=', 1));
        value->setToolTip(value->text());
        listDataInfo->setItem(row, 1, value);
    }
    SourceData = data;
}

void TForm1::adoptOpenData(TDM &dm, const QString &folder)
{
    DM = &dm;
    dataSet().Adopt(folder);
    showSourceData(dataSet().selection().InfoLines(), steps::SourceDataOf(dm));
}

void TForm1::warn(const QString &text)
{
    m_ctx.desktop().showMessage(MessageKind::Warning, text);
}

// An override set by ApplyExportKind wins over the exporter's own code; without either the result
// is an empty string, which matches no kind.
QString TForm1::kind() const
{
    if (!m_kindOverride.isEmpty())
        return m_kindOverride;
    return Exporter ? Exporter->KindCode : QString();
}

// First start-up stage. After a false result the window must not be used further, as the exporter
// may be missing.
bool TForm1::FormCreate(const QStringList &arguments)
{
    SystemDrive = QStringLiteral("/");
    // Failure is assumed from the start, so a run that ends before a step sets another code is
    // reported to the caller as 2. Code 0 stands for a created export and 1 for a cancelled or
    // stopped one.
    ResultCode = 2;
    Wizard1->setActivePage(QStringLiteral("page1"));

    const TCommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.form == CommandLineForm::Invalid) {
        m_ctx.desktop().showMessage(MessageKind::Error, InvalidArgumentsText());
        return false;
    }
    if (commandLine.form == CommandLineForm::Caller) {
        setCaller(commandLine.caller);
        // X11 cannot disable another program's window; the caller waits for the notice.
        Wizard1->removePage(QStringLiteral("page4"));
    }

    if (!steps::LoadApplicationInfo(m_ctx, platform::programFilePath()))
        return false;

    // Comes after setCaller, as the caller's values are handed over here, and before kind() is
    // asked, which would be empty without an exporter.
    Exporter = steps::CreateExporter(m_ctx, TCallerArgs{CallerWindow, CallerMessage, CallerNumber, CallerFilePath});
    if (!Exporter || !steps::CheckSourceVersion(m_ctx, *Exporter))
        return false;

    DocumentsFolder = platform::userDocumentsFolder();
    if (hasCaller())
        Exporter->AcceptExportFile(CallerFilePath, DocumentsFolder);
    setWindowTitle(Exporter->CaptionText);
    ApplyExportKind(kind());
    return true;
}

// Fits texts and pages to one kind. Removed pages are not added back, so the window serves one
// kind for its life. Without a caller HJ keeps page1, page2, page3, page9, page4 and page5; UG_G
// has page10 in place of page9; ST_G is left with page1, page2, page4 and page5. With a caller
// page4 goes as well.
void TForm1::ApplyExportKind(const QString &kindCode)
{
    // The override is stored only for a kind that differs from the exporter's, so that kind()
    // follows the exporter in the normal case.
    if (!Exporter || kindCode != Exporter->KindCode)
        m_kindOverride = kindCode;
    // The data selection offers the data sets the kind reads.
    if (Exporter)
        Exporter->DataSelectStyle = DataSelectStyleOfKind(kindCode);
    const QString programName = Exporter ? Exporter->ProgramName : QString();
    const QString targetName = Exporter ? Exporter->TargetName : QString();

    // Texts set at start.
    if (hasCaller()) {
        Memo1a->setPlainText(QStringLiteral("『%1』から『%2』へデータの連動をおこないます。").arg(programName, targetName));
    } else {
        Memo1a->setPlainText(QStringLiteral("『%1』から『%2』へデータを連動させるための\n中間ファイルを作成します。")
                                 .arg(programName, targetName));
        if (Label4a)
            Label4a->setText(QStringLiteral("連動先となる『%1』で使用する中間ファイルを指定します。").arg(targetName));
    }
    Memo1b->setPlainText(QStringLiteral("『%1』が起動している場合は終了してください。\n\n\n\n\n\n作成を始めるには[次へ]をクリックしてください。")
                             .arg(programName));
    Label2a->setText(QStringLiteral("連動元となる対象データを「データ選択を開く」ボタンを押して指定します。"));

    // Pages the kind keeps.
    for (const char *other : {"page6", "page7", "page8"})
        Wizard1->removePage(QString::fromLatin1(other));
    if (kindCode != QStringLiteral("HJ") && kindCode != QStringLiteral("RC"))
        Wizard1->removePage(QStringLiteral("page9"));
    if (kindCode == QStringLiteral("HJ_G") || kindCode == QStringLiteral("ST_G") || kindCode == QStringLiteral("RC_G"))
        Wizard1->removePage(QStringLiteral("page3"));
    if (kindCode != QStringLiteral("UG_G"))
        Wizard1->removePage(QStringLiteral("page10"));
    if (hasCaller())
        Wizard1->removePage(QStringLiteral("page4"));
    if (Page3)
        Page3->ApplyKind(kindCode);

    // setChecked does not emit clicked, so the handler is called by hand to bring the lists into
    // line with the box.
    if ((kindCode == QStringLiteral("HJ") || kindCode == QStringLiteral("RC")) && SakuseiCheck9) {
        SakuseiCheck9->setChecked(true);
        SakuseiCheck9Click();
    }
    if (Exporter && Edit4a)
        Edit4a->setText(Exporter->ExportFile);
    // The wizard starts again at page1 once the pages are settled. Back has nowhere to go from
    // there, and Next reads as Finish if a single page is left.
    Wizard1->setActivePage(QStringLiteral("page1"));
    Button1->hide();
    Button2->setText(Wizard1->count() == 1 ? Wizard1->NextButtonFinCap : Wizard1->NextButtonCap);
}

// Second start-up stage, to be run after a successful FormCreate because it dereferences the
// exporter. It also sets DM, without which FirstShow does not try to log on.
bool TForm1::InitApplication()
{
    if (!steps::PrepareApplication(m_ctx, InitErrorText)) {
        m_ctx.desktop().showMessage(MessageKind::Error, InitErrorText, platform::MessageButtons::Yes,
                                    platform::MessageResult::Yes);
        return false;
    }
    DM = &m_ctx.dm();
    m_ctx.desktop().setApplicationTitle(Exporter->CaptionText);
    setWindowTitle(Exporter->CaptionText);
    return true;
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window gets a show event each time it is shown again; the logon must run on the first
    // alone.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    Button2->setFocus();
    // After the window is on screen, as the window system's showing notice would.
    QTimer::singleShot(0, this, &TForm1::FirstShow);
}

bool TForm1::Logon()
{
    if (!DM)
        return false;
    TLogonBox box(m_ctx, this);
    if (!box.ready())
        return false;
    return m_ctx.desktop().runDialog(box) == QDialog::Accepted;
}

void TForm1::FirstShow()
{
    if (!DM)
        return; // the second start-up stage has not run: nobody to log on to
    // Paints at once, since the logon dialog that follows holds up this function until it is
    // closed.
    repaint();
    m_ctx.settings().AppDisplayName = ProgramDisplayName();
    LoggedOn = Logon();
    if (LoggedOn) {
        if (DM->errors().attempt([&] { DM->Def.fnGetSysDef(); })) {
            DM->Def.LoadGengoTable();
            return; // the wizard is ready
        }
        // The logon succeeded but the system definition could not be read, so the logon is undone.
        // Clearing LoggedOn afterwards keeps CloseDataAndLogOff from deleting it a second time
        // when the window closes.
        DM->errors().attempt([&] { DM->Def.DeleteLogonInfo(); });
        LoggedOn = false;
    } else if (DM) {
        DM->Def.IBDatabaseDEF.detach();
    }
    // Both failures end here. ResultCode still holds the 2 from FormCreate, and closing through
    // closeByProgram stops closeEvent from turning it into 1.
    closeByProgram();
}

// The flag goes up before close(), because closeEvent runs inside that call and reads it to tell
// the program's close from the user's.
void TForm1::closeByProgram()
{
    m_closingByProgram = true;
    close();
}

void TForm1::Wizard1NextClicking(bool finalState, bool &allowChange)
{
    if (finalState)
        return;
    // Refused until the checks are through: each early return below leaves the user on the page,
    // and the last line lets the change happen. Pages without a branch here, such as page1, page9
    // and page10, pass unchecked.
    allowChange = false;
    const QString page = Wizard1->activePage();
    const QString k = kind();
    if (page == QStringLiteral("page2")) {
        if (!CheckSourceDataPage())
            return;
        // Follows CheckSourceDataPage, which hands the chosen data to the exporter before its
        // income kind is read here.
        if (Page3 && Exporter)
            Page3->AdaptToData(Exporter->SyotokuSyurui);
        if (k == QStringLiteral("HJ") || k == QStringLiteral("RC"))
            ApplyDataKindToEquityPage();
        if (k == QStringLiteral("ST_G") && SourceData && Exporter)
            Exporter->HasuuMode = SourceData->SDAI_HASUU1;
        // The summary is built on leaving the last page that feeds it. These kinds have no page3
        // and a caller removes page4, so that page is page2; with a caller the other kinds build
        // it on page3, and without one it is built on page4.
        if (hasCaller() && (k == QStringLiteral("HJ_G") || k == QStringLiteral("ST_G") || k == QStringLiteral("RC_G")))
            BuildSummary();
    } else if (page == QStringLiteral("page3")) {
        if (Page3)
            Page3->NormalisePeriod();
        if (hasCaller())
            BuildSummary();
    } else if (page == QStringLiteral("page4") && !hasCaller() && Edit4a) {
        const QString text = Edit4a->text();
        const QFileInfo info(text);
        if (text.isEmpty() || text.endsWith(u'/') || info.fileName().isEmpty()) {
            warn(QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r"));
            Button2->setText(Wizard1->NextButtonCap);
            return;
        }
        // A name without a folder goes below the documents folder, never into the root.
        const qsizetype slash = text.lastIndexOf(u'/');
        // The slash stays on the folder so that it compares with drive: /out.xml gives / and is
        // refused when SystemDrive is / and WindowsMajorVersion is at least 6, /data/out.xml gives
        // /data/ and passes, and out.xml gives an empty folder, which skips the test.
        const QString folder = slash >= 0 ? text.left(slash + 1) : QString();
        QString drive = SystemDrive;
        if (!drive.endsWith(u'/'))
            drive += u'/';
        if (m_ctx.settings().WindowsMajorVersion >= 6 && !folder.isEmpty() && folder == drive) {
            warn(QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(%1)直下にﾌｧｲﾙは指定できません。").arg(SystemDrive) + u'\r' +
                 QStringLiteral("別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。") + u'\r');
            Button2->setText(Wizard1->NextButtonCap);
            return;
        }
        // The folder must take the file: refused now rather than after the whole run.
        const QString target = TComDataExport::ExportPathOf(text, DocumentsFolder);
        if (const QString refusal = steps::ExportTargetRefusal(m_ctx.settings(), m_ctx.settings().DataPath, target); !refusal.isEmpty()) {
            warn(refusal);
            Button2->setText(Wizard1->NextButtonCap);
            Edit4a->setFocus();
            return;
        }
        // The exporter must hold the path before BuildSummary, which writes its lines from the
        // exporter.
        if (Exporter)
            Exporter->AcceptExportFile(text, DocumentsFolder);
        BuildSummary();
    }
    allowChange = true;
}

bool TForm1::CheckSourceDataPage()
{
    if (m_ctx.settings().DataPath.isEmpty() || listDataInfo->rowCount() == 0 || !SourceData) {
        warn(QStringLiteral("会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。"));
        btnDataSentaku->setFocus();
        return false;
    }
    // Runs on each pass, so going back to page2 and on again replaces a period chosen earlier with
    // that of the data. It also comes before the type check below, so a refused data set has
    // already reached the page and the exporter.
    if (Page3)
        Page3->Preset(*SourceData);
    if (Exporter)
        steps::ApplySourceData(*Exporter, *SourceData);
    const QString k = kind();
    // The two ST kinds accept DATATYPE 2 alone; the other kinds are not restricted here.
    if ((k == QStringLiteral("ST") || k == QStringLiteral("ST_G")) && SourceData->DATATYPE != 2) {
        warn(QStringLiteral("指定された会計データは個人データではありません。\rもう一度、選びなおしてください。\r"));
        return false;
    }
    return true;
}

// Data of DATATYPE 3 cannot use the statement page: the box is switched off and the notice covers
// the page. For other data the box is enabled again and the notice hidden, since the user may come
// back with a different choice.
void TForm1::ApplyDataKindToEquityPage()
{
    if (!SakuseiCheck9)
        return;
    const bool medical = SourceData && SourceData->DATATYPE == 3;
    if (medical) {
        SakuseiCheck9->setEnabled(false);
        SakuseiCheck9->setChecked(false);
        if (QWidget *page = Wizard1->page(QStringLiteral("page9")))
            pnlHojinIryou->setGeometry(page->rect());
        pnlHojinIryou->show();
        pnlHojinIryou->raise();
    } else {
        SakuseiCheck9->setEnabled(true);
        pnlHojinIryou->hide();
    }
}

void TForm1::SakuseiCheck9Click()
{
    if (!SakuseiCheck9)
        return;
    const bool on = SakuseiCheck9->isChecked();
    for (QWidget *w : m_page9Controls)
        w->setEnabled(on);
    for (QTableWidget *grid : {KamokuList9a.data(), KamokuList9b.data()}) {
        QPalette pal = grid->palette();
        // setColor without a colour group sets all groups, so the disabled look would be lost; the
        // window's disabled text colour is therefore chosen by hand when the box is off.
        pal.setColor(QPalette::Text, on ? QColor(Qt::black) : palette().color(QPalette::Disabled, QPalette::Text));
        grid->setPalette(pal);
    }
}

void TForm1::Wizard1PageChanged()
{
    // The focus goes where the page's work is: the data selection while nothing is
    // chosen, the period selector of the conditions page, otherwise Next (Enter goes on).
    const QString page = Wizard1->activePage();
    if (page == QStringLiteral("page2") && listDataInfo->rowCount() == 0)
        btnDataSentaku->setFocus();
    else if (page == QStringLiteral("page3") && Page3 && Page3->periodTakesFocus())
        Page3->focusPeriod();
    else
        Button2->setFocus();
}

void TForm1::btnCancelClick()
{
    const auto answer = m_ctx.desktop().showMessage(
        MessageKind::Information,
        QStringLiteral("[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r"),
        platform::MessageButtons::YesNo, platform::MessageResult::No);
    if (answer != platform::MessageResult::Yes)
        return;
    ResultCode = 1;
    closeByProgram();
}

// Only fills the field; the path is checked when Next is pressed. An existing file is preselected,
// and an empty field is left out of that because it names no file. A dialog that returns no path
// leaves the text alone.
void TForm1::BitBtn4aClick()
{
    platform::FileChoice choice;
    choice.caption = QStringLiteral("中間ﾌｧｲﾙの指定");
    choice.folder = DocumentsFolder;
    choice.nameFilters = {QStringLiteral("中間ﾌｧｲﾙ (*.xml *.XML)"), QStringLiteral("すべてのﾌｧｲﾙ(*.*) (*)")};
    choice.defaultSuffix = QStringLiteral("xml");
    // A name without a folder stands for the file in the documents folder.
    if (const QString current = TComDataExport::ExportPathOf(Edit4a->text(), DocumentsFolder);
        !Edit4a->text().isEmpty() && QFileInfo(current).isFile())
        choice.selectedFile = current;
    if (const std::optional<QString> chosen = m_ctx.desktop().chooseSaveFile(choice); chosen && !chosen->isEmpty())
        Edit4a->setText(*chosen);
}

// Creates the object on first use and keeps it until the window goes, so choosing, running and
// releasing work on the same data set. The exporter is dereferenced, so callers must make sure
// that it exists.
steps::TDataSetExport &TForm1::dataSet()
{
    if (!m_dataSet)
        m_dataSet = std::make_unique<steps::TDataSetExport>(m_ctx, *Exporter);
    return *m_dataSet;
}

void TForm1::btnDataSentakuClick()
{
    if (!DM || !Exporter)
        return;
    steps::TDataSetExport &data = dataSet();
    if (data.Choose()) {
        showSourceData(data.selection().InfoLines(), steps::SourceDataOf(*DM));
        if (memo::KindUsesSettingsMemo(kind())) {
            try {
                memo::SaveSettingsMemo(kind(), DM->Dat.IBTransactionDAT, m_ctx.settings().WorkFolder);
            } catch (const std::exception &e) {
                warn(QStringLiteral("設定情報の取得に失敗しました。\r") + DbErrorUserText(e) + u'\r');
            }
        }
    }
    // Asked whatever Choose returned: if a folder is still held after an unsuccessful choice, the
    // rows already listed stay. With no folder left the list and SourceData go together, and
    // CheckSourceDataPage refuses to go on.
    if (data.folder().isEmpty()) {
        listDataInfo->setRowCount(0);
        SourceData.reset();
    }
}

// Rebuilds the text from scratch at each call, first taking the conditions page into the exporter
// because the summary lines are made from it.
void TForm1::BuildSummary()
{
    if (!Exporter)
        return;
    // Reading a large register takes a while: the hourglass meanwhile, and what the
    // user types meanwhile is not run on the next page.
    const platform::BusyCursorGuard hourglass(m_ctx.desktop());
    // The conditions page decides the period, the tax treatment and the income kind.
    if (Page3)
        Page3->ApplyTo(*Exporter);
    steps::TSummaryInput input;
    input.kind = kind();
    input.hasCaller = hasCaller();
    // The register is read once more, as the schedules will read it, so that the user
    // mends it before Finish rather than after a failed run.
    if (m_ctx.hasDataModule() && m_ctx.dm().Dat.IBDatabaseDAT.isConnected()) {
        try {
            // The list stays empty when the register cannot be read or no database is connected;
            // the summary is built in either case.
            input.stoppingAssets = steps::StoppingProblems(steps::CheckRegister(m_ctx.dm().Dat.IBTransactionDAT));
        } catch (const std::exception &) {
            // The run itself reports what cannot be read.
        }
    }
    Memo5b->setPlainText(steps::BuildSummaryLines(*Exporter, input).join(u'\n'));
}

void TForm1::Wizard1NextClick(bool finalState)
{
    if (!finalState || !Exporter)
        return;
    // The run lets the window system in while it reads: a close request meanwhile waits.
    steps::ExportOutcome outcome = steps::ExportOutcome::Failed;
    {
        // The flag makes closeEvent refuse while the run is in progress. The inner block ends
        // before the switch, so the flag is down again when closeByProgram closes the window; held
        // longer, it would block that close. It also falls if Run throws.
        const QScopedValueRollback<bool> exporting(m_exporting, true);
        outcome = dataSet().Run(kind());
    }
    switch (outcome) {
    case steps::ExportOutcome::Created:
        // With a caller the user sees no message; the caller learns the result from the
        // destructor's notice.
        if (!hasCaller())
            m_ctx.desktop().showMessage(MessageKind::Information, QStringLiteral("中間ファイルが作成されました。\r"));
        ResultCode = 0;
        closeByProgram();
        break;
    case steps::ExportOutcome::Stopped:
        // The window stays open, so the user can correct something and finish again; a later
        // success replaces this code with 0.
        ResultCode = 1;
        break;
    case steps::ExportOutcome::Failed:
        ResultCode = 2;
        closeByProgram();
        break;
    }
}

// Returns the data set first and the logon second. Both parts test their state, so a window closed
// before a data set was opened or a user logged on passes straight through.
void TForm1::CloseDataAndLogOff()
{
    const TSystemDef &def = m_ctx.settings();
    if (m_dataSet && m_dataSet->isOpen() && DM) {
        // The release reads the data set's description through its attachment.
        if (!DM->Dat.IBDatabaseDAT.isConnected())
            DM->errors().attempt([&] { DM->fnAccDatConnected(def.ServerHost, m_dataSet->folder(), false); });
        // Release comes before Store, so what goes back to the shared folder is the data set after
        // its release. Only RunMode 0 stores.
        m_dataSet->Release();
        // A shared data set fetched for this run goes back to the shared folder.
        if (def.RunMode == 0)
            m_dataSet->Store();
    }
    if (LoggedOn && DM) {
        // The result of attempt is not asked: the detach below follows whether or not the logon
        // record could be deleted.
        DM->errors().attempt([&] {
            DM->Def.fnAccDefConnected(def.ServerHost);
            DM->Def.DeleteLogonInfo();
        });
        // A shared data set fetched for this run is stored back by the source-data step.
        DM->Def.IBDatabaseDEF.detach();
        LoggedOn = false;
    }
}

// The window is a plain QWidget, which has no default or cancel button as a QDialog does, so both
// keys are mapped here. Keys arrive when the focused control has not used them, and those not
// handled go on to the base class.
void TForm1::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape is the wizard's Cancel, with its question.
        if (btnCancel->isVisible() && btnCancel->isEnabled()) {
            btnCancel->click();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter presses the button that has the focus, as on the desktop this comes from;
        // in a page's text field (the path of page 4) it presses Next, the default.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled()) {
            button->click();
            return;
        }
        if (qobject_cast<QLineEdit *>(focusWidget()) && Button2->isVisible() && Button2->isEnabled()) {
            Button2->click();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_exporting) {
        event->ignore();
        return;
    }
    // The title-bar close button (or Alt+F4) counts as cancelling.
    if (!m_closingByProgram)
        ResultCode = 1;
    CloseDataAndLogOff();
    event->accept();
}
