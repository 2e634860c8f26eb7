/*
 * Shows the catalogue of data sets in a grid, lets the operator choose one and leaves the choice
 * in the settings record (DataPath, SelectedSharePath or DestinationPaths). ListLoad is the hub:
 * it reads place, conditions and catalogue into m_entries, filters them into m_shown and redraws
 * the grid, whose hidden cells lead back to the records through recOfRow. Sorting, searching, a
 * place change and the shared-data actions store their change first and then reload. Choosing and
 * cancelling both go through done, where closeQuery can refuse or change the result before
 * storeSettings writes. SetParams has to precede Execute for the caller's conditions to count.
 */
#include "dialogs/DataSentakuBox.h"
#include "datastore/DbErrorText.h"

#include "components/Colors.h"
#include "config/SystemDef.h"
#include "context/AppContext.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "datastore/SharedOutcome.h"
#include "dialogs/DataListGrid.h"
#include "dialogs/DataListKensakuBox.h"
#include "dialogs/DataPlaceBox.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "dialogs/FrameworkDialog.h"
#include "dialogs/ServerSentakuBox.h"
#include "firebird/Statement.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/TextWidth.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>

#include <utility>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

// recOfRow answers nullptr for this row number whatever the row count is.
constexpr int kNoRow = 32700;

// Width 0 means the column is hidden; such columns still hold per-row state that the code reads
// back from the cells. The connection mode can show ColLock or ColShared again afterwards.
struct ColumnSpec {
    const char16_t *header;
    int width;
    Qt::Alignment align;
};
// Indexed by grid column, so the order has to match the Column enum: headers, widths and the
// alignment used by drawRow are looked up here by column number. A new column needs its entry at
// the same position in both.
const ColumnSpec kColumns[TDataSentakuBox::ColumnCount] = {
    {u"No", 40, Qt::AlignRight},       {u"コード", 70, Qt::AlignLeft},       {u"データ名  ", 280, Qt::AlignLeft},
    {u"会計年度", 80, Qt::AlignCenter}, {u"会計期間", 180, Qt::AlignCenter},  {u"データフォルダ", 200, Qt::AlignLeft},
    {u"バージョン", 90, Qt::AlignCenter}, {u"鍵", 0, Qt::AlignCenter},       {u"共有", 0, Qt::AlignCenter},
    {u"", 0, Qt::AlignRight},          {u"", 0, Qt::AlignRight},             {u"バージョン", 0, Qt::AlignLeft},
    {u"データ更新", 0, Qt::AlignLeft},  {u"合算区分", 0, Qt::AlignLeft},      {u"", 0, Qt::AlignLeft},
    {u"", 0, Qt::AlignLeft},           {u"データステータス", 0, Qt::AlignLeft},
};

// Removes trailing slashes but keeps a lone root: "/data/a//" becomes "/data/a", while "/" and an
// empty path come back unchanged because the loop needs more than one character.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}


// applyConnectionMode puts one of these three texts into the grid's "hint" property, according to
// the connection mode.
const QString kGridHintLocal = QStringLiteral(
    "［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n"
    "空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n"
    "選択ﾃﾞｰﾀを削除する場合は［F5］、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。\r\n"
    "共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。");
const QString kGridHintServer = QStringLiteral(
    "［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n"
    "空白行は選択できません。");
const QString kGridHintSbc = QStringLiteral(
    "［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n"
    "空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n"
    "選択ﾃﾞｰﾀを削除する場合は［F5］を、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。");

} // namespace

// ---------------------------------------------------------------------------------
// Creation

TDataSentakuBox::TDataSentakuBox(QObject *, AppContext &ctx)
    : m_ctx(ctx)
    , m_dm(ctx.dm())
    , m_choice(ctx)
{
    setObjectName(QStringLiteral("DataSentakuBox"));
    // An exception here does not leave the constructor. It is remembered in m_ready, and a modal
    // Execute then reports the failure and answers -1 instead of running a half-built window.
    try {
        TDM &dm = m_dm;
        m_list = std::make_unique<TDataSentakuListCtl>(dm);
        m_info = std::make_unique<TDataInfomation>(dm);
        // The controls must exist before the next steps: applyConnectionMode resizes and hides
        // them, and applyKeyCaptions reads the grid's current row.
        build();
        // Owned by this window as its Qt parent. ListLoad asks it for the place names, so it has
        // to exist before the first load in the server modes.
        m_placeBox = new TDataPlaceBox(m_ctx, this);
        applyConnectionMode();
        datalistgrid::stretchWithWindow(*PerfectGrid1, *this);
        applyKeyCaptions();
        m_ready = true;
    } catch (const std::exception &) {
        m_ready = false;
    }
}

TDataSentakuBox::~TDataSentakuBox() = default;

// Creates the controls and connects them, without reading any data. What depends on the connection
// mode is set afterwards by applyConnectionMode, and the rows come with ListLoad.
void TDataSentakuBox::build()
{
    setWindowTitle(QStringLiteral("データ選択"));
    auto *top = new QVBoxLayout(this);

    // The data place (server modes).
    pnlDataMan = new QWidget(this);
    auto *place = new QHBoxLayout(pnlDataMan);
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(new QLabel(QStringLiteral("データの場所:"), pnlDataMan));
    cmbDataMan = new QComboBox(pnlDataMan);
    cmbDataMan->setObjectName(QStringLiteral("cmbDataMan"));
    cmbDataMan->setProperty("hint", QStringLiteral("データの場所を選択します。|データの場所をドロップダウンリストより選択します。選択された場所のデータリストが表示されます。"));
    cmbDataMan->setMinimumWidth(240);
    place->addWidget(cmbDataMan);
    btnDataMan = new QPushButton(QStringLiteral("設定"), pnlDataMan);
    btnDataMan->setObjectName(QStringLiteral("btnDataMan"));
    btnDataMan->setProperty("hint", QStringLiteral("データの場所を設定します。|データの場所を設定する画面が開きます。"));
    place->addWidget(btnDataMan);
    place->addStretch();
    top->addWidget(pnlDataMan);

    // Buttons above the list.
    auto *buttons = new QHBoxLayout;
    // Takes the member pointer by reference and fills it. Buttons stand in the row in the order of
    // the calls, so the stretch added between them pushes the two shared-data buttons to the right
    // edge.
    auto button = [&](QPushButton *&b, const char *name, const QString &text, const QString &hint) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("hint", hint);
        buttons->addWidget(b);
    };
    button(btnDataInfo, "btnDataInfo", QStringLiteral("情報"),
           QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。|"
                          "「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\n"
                          "ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    button(btnListUpdate, "btnListUpdate", QStringLiteral("更新"),
           QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。［F5：ﾃﾞｰﾀ削除］や［F7：復元］などの機能を使わずに移行したﾃﾞｰﾀを再表示します。|"
                          "ﾃﾞｰﾀﾘｽﾄを更新します。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\n"
                          "ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    button(btnSearch, "btnSearch", QStringLiteral("検索"),
           QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    button(btnSearchCancel, "btnSearchCancel", QStringLiteral("検索解除"), QStringLiteral("検索状態を解除します。|"));
    buttons->addStretch();
    button(btnKyoyuDataDown, "btnKyoyuDataDown", QStringLiteral("共有取得"),
           QStringLiteral("空白行を選択してｸﾘｯｸすると［共有ﾃﾞｰﾀの選択］画面が開きます。共有ﾃﾞｰﾀ行を選択してｸﾘｯｸすると選択可能になります。（［共有］欄のｱｲｺﾝが外れます。）|"));
    button(btnKyoyuDataUp, "btnKyoyuDataUp", QStringLiteral("共有保管"),
           QStringLiteral("選択した共有ﾃﾞｰﾀを他のPCで使用可能にします。保管を行うと［共有］欄にｱｲｺﾝが付きます。|"));
    top->addLayout(buttons);
    cboxKyoyuDataAuto = new QCheckBox(QStringLiteral("共有データの取得と保管を自動化する"), this);
    cboxKyoyuDataAuto->setObjectName(QStringLiteral("cboxKyoyuDataAuto"));
    cboxKyoyuDataAuto->setProperty(
        "hint", QStringLiteral("ﾁｪｯｸを入れると取得・保管ﾎﾞﾀﾝを使わずに共有ﾃﾞｰﾀを処理できます。空白行に共有ﾃﾞｰﾀを割り当てる場合や"
                               "LANから切り離してﾃﾞｰﾀ持ち出す場合はﾁｪｯｸを外してください。|"));
    top->addWidget(cboxKyoyuDataAuto);

    // The list.
    PerfectGrid1 = new QTableWidget(0, ColumnCount, this);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->verticalHeader()->hide();
    PerfectGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PerfectGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PerfectGrid1->verticalHeader()->setDefaultSectionSize(20);
    PerfectGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    PerfectGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    PerfectGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control, as in the accounting product's grids.
    PerfectGrid1->setTabKeyNavigation(false);
    PerfectGrid1->setIconSize(QSize(16, 16));
    PerfectGrid1->setMinimumSize(960, 360);
    // Lets eventFilter see the keys before the table does; otherwise the table's own handling of
    // Enter and of typed characters would come first.
    PerfectGrid1->installEventFilter(this);
    top->addWidget(PerfectGrid1, 1);

    // Belongs to no layout: incrementalKey moves it over the upper edge of the grid by hand. It is
    // read-only and takes no focus, because the characters arrive through the grid and the search
    // runs only while the grid has the focus.
    txtIncSerch = new QLineEdit(PerfectGrid1->parentWidget());
    txtIncSerch->setObjectName(QStringLiteral("txtIncSerch"));
    txtIncSerch->setMaxLength(8);
    txtIncSerch->setReadOnly(true);
    txtIncSerch->setFocusPolicy(Qt::NoFocus);
    txtIncSerch->hide();
    // Interval 0 is the resting state between two searches. incrementalKey lengthens it with each
    // character and IncSerchTimerTimer sets it back.
    IncSerchTimer.setSingleShot(true);
    IncSerchTimer.setInterval(0);

    addHintArea(*top);

    // The function-key row.
    auto *keys = new QHBoxLayout;
    addKeys(*keys, FunctionKeys, framework::kKeyRow, false);
    btnEsc = framework::makeEscButton(this);
    keys->addWidget(btnEsc);
    top->addLayout(keys);

    connect(FunctionKeys[F12], &QPushButton::clicked, this, &TDataSentakuBox::Selection);
    connect(btnEsc, &QPushButton::clicked, this, &TDataSentakuBox::cancel);
    // A double click in the lock column does not choose the data set, since clicks there lock and
    // unlock it through LockColumnClick.
    connect(PerfectGrid1, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column != ColLock)
            Selection();
    });
    connect(PerfectGrid1, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == ColLock)
            LockColumnClick(row);
    });
    connect(PerfectGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (c >= ColNo && c <= ColVersion)
            SortByColumn(c);
    });
    // The captions of F4 and F12 and the two shared-data buttons depend on the current row. This
    // signal can also come while the grid is being refilled, so the slot has to cope with recOfRow
    // answering nullptr.
    connect(PerfectGrid1, &QTableWidget::currentCellChanged, this, [this] { updateSharedButtons(); });
    connect(&IncSerchTimer, &QTimer::timeout, this, &TDataSentakuBox::IncSerchTimerTimer);
    connect(btnListUpdate, &QPushButton::clicked, this, &TDataSentakuBox::DataListRefresh);
    connect(btnDataInfo, &QPushButton::clicked, this, &TDataSentakuBox::btnDataInfoClick);
    connect(btnSearch, &QPushButton::clicked, this, [this] {
        TDataListKensakuBox box(m_ctx, m_conditions, this);
        if (m_ctx.desktop().runDialog(box) != QDialog::Accepted)
            return;
        // The conditions are stored before the reload because ListLoad reads the stored record: it
        // takes the sort from there, and the whole record when m_conditions belongs to no operator
        // or to another one.
        m_conditions = box.conditions();
        m_dm.errors().attempt([&] { TDataListKensaku(m_dm.Def).UpdateRecord(m_conditions); });
        ListLoad();
        // Has to follow ListLoad, which sets this button itself from JyokenUse and the
        // selection-only state.
        btnSearchCancel->setEnabled(true);
    });
    connect(btnSearchCancel, &QPushButton::clicked, this, [this] {
        // Clears the conditions in memory and reloads with them; nothing is written to the stored
        // conditions here.
        m_conditions.clearFilter();
        ListLoad();
        btnSearchCancel->setEnabled(false);
    });
    connect(btnKyoyuDataDown, &QPushButton::clicked, this, &TDataSentakuBox::btnKyoyuDataDownClick);
    connect(btnKyoyuDataUp, &QPushButton::clicked, this, &TDataSentakuBox::btnKyoyuDataUpClick);
    connect(FunctionKeys[F4], &QPushButton::clicked, this, &TDataSentakuBox::UnassignShared);
    // clicked comes from the operator only. The setChecked call in ListLoad does not raise it, so
    // loading the list does not write the setting back.
    connect(cboxKyoyuDataAuto, &QCheckBox::clicked, this, [this](bool on) {
        m_dm.settings().SharedAutoStore = on;
        applyKeyCaptions();
        updateSharedButtons();
    });
    followFocus();
    PerfectGrid1->setProperty("hint", QString());
    // The data place: the list waits while the combo box is being edited.
    cmbDataMan->installEventFilter(this);
    // activated reports a choice by the operator, not the refill in ListLoad. leavePlaceCombo
    // comes first because the grid must be enabled again before it can take the focus. The
    // focus-out event that follows finds m_placeEditing false, so the list is loaded once and not
    // twice.
    connect(cmbDataMan, &QComboBox::activated, this, [this] {
        leavePlaceCombo();
        PerfectGrid1->setFocus();
    });
    connect(btnDataMan, &QPushButton::clicked, this, &TDataSentakuBox::runPlaceBox);
}

// Sets title, colours, columns and visible controls for LOCAL, SERVER or SBC. An unknown mode
// returns with the plain column setup and without hint or palette.
void TDataSentakuBox::applyConnectionMode()
{
    const TSystemDef &def = m_dm.settings();
    const bool edition = def.EditionFlag == 1 || def.EditionFlag == 2;
    QHeaderView *header = PerfectGrid1->horizontalHeader();
    for (int c = 0; c < ColumnCount; ++c) {
        const ColumnSpec &spec = kColumns[c];
        // Creates the header items; fillGrid later only changes their text and relies on their
        // being there.
        PerfectGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf16(spec.header)));
        header->resizeSection(c, spec.width);
        PerfectGrid1->setColumnHidden(c, spec.width == 0);
    }
    // The cursor colour goes into the palette through colorFromBgr. The alternate colour is kept
    // as a grid property, from which paintRow fetches it for each row.
    int alternate = 0, cursor = 0;
    QString hint;
    switch (def.ConnectionMode) {
    case LOCAL:
        setWindowTitle(QStringLiteral("データ選択"));
        alternate = edition ? 0xF2FFEE : 0xE1F0FF;
        cursor = edition ? 0x8000 : 0x246BFF;
        pnlDataMan->hide();
        // The name column gives up the width of the column shown in addition: 248 + 32 is the 280
        // of kColumns, so the visible columns keep the same total width. The server modes do the
        // same with the lock column.
        header->resizeSection(ColName, 248);
        header->resizeSection(ColShared, 32);
        PerfectGrid1->setColumnHidden(ColShared, false);
        hint = kGridHintLocal;
        break;
    case SERVER:
    case SBC:
        setWindowTitle(def.ConnectionMode == SERVER ? QStringLiteral("データ選択（サーバー）") : QStringLiteral("データ選択"));
        alternate = 0xFFF0E1;
        cursor = 0x804000;
        btnKyoyuDataDown->hide();
        btnKyoyuDataUp->hide();
        cboxKyoyuDataAuto->hide();
        pnlDataMan->show();
        header->resizeSection(ColName, 248);
        header->resizeSection(ColLock, 32);
        PerfectGrid1->setColumnHidden(ColLock, false);
        hint = def.ConnectionMode == SERVER ? kGridHintServer : kGridHintSbc;
        break;
    default:
        return;
    }
    PerfectGrid1->setProperty("alternateColour", alternate);
    PerfectGrid1->setProperty("hint", hint);
    QPalette pal = PerfectGrid1->palette();
    pal.setColor(QPalette::Base, colorFromBgr(datalistgrid::kBaseColour));
    pal.setColor(QPalette::Highlight, colorFromBgr(cursor));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    PerfectGrid1->setPalette(pal);
}

// Recomputes the captions from scratch on each call: first the table, then F4, then F12, where the
// later step overrides the earlier. Call it after anything that changes the current row, its
// record, the purpose or whether the grid is enabled.
void TDataSentakuBox::applyKeyCaptions()
{
    // This program runs the dialog to select data (type 3): the data management keys
    // are bare, and the caller's conditions cannot be changed.
    static const char16_t *const captions[KeyCount] = {u"F1:ヘルプ", u"F2:コピー", u"F3:新規作成", u"F4:領域追加",
                                                        u"F5:ﾃﾞｰﾀ削除", u"F6:保存", u"F7:復元", u"F8:印刷", u"F12:選択"};
    static const char *const bare[KeyCount] = {"F1:", "F2:", "F3:", "F4:", "F5:", "F6:", "F7:", "F8:", "F12:"};
    const bool selectionOnly = m_choice.selectionOnly();
    for (int k = 0; k < KeyCount; ++k) {
        const bool shown = k == F12 || !selectionOnly;
        FunctionKeys[size_t(k)]->setText(shown ? QString::fromUtf16(captions[k]) : QString::fromLatin1(bare[k]));
    }
    // In LOCAL mode F4 takes back the assignment of a shared row still on the shared
    // side; a fetched row is stored back first.
    if (!selectionOnly && m_dm.settings().ConnectionMode == LOCAL) {
        // Uses the same test as UnassignShared, so the caption and what the key does agree. In
        // LOCAL mode this replaces the table's text for F4 in either case.
        const bool assigned = unassignable(recOfRow(PerfectGrid1->currentRow()));
        FunctionKeys[F4]->setText(assigned ? QStringLiteral("F4:割当解除") : QStringLiteral("F4:"));
    }
    // This can enable the search button again, so code that wants it disabled for a while must do
    // so after calling this method, as enterPlaceCombo does.
    btnSearch->setEnabled(!selectionOnly);
    if (selectionOnly)
        btnSearchCancel->setEnabled(false);
    // F12 is bare on a row that cannot be chosen.
    if (!choosable(recOfRow(PerfectGrid1->currentRow())))
        FunctionKeys[F12]->setText(QStringLiteral("F12:"));
}

// ---------------------------------------------------------------------------------
// The module

void TDataSentakuBox::SetParams(const QStringList &params)
{
    // A negative SyoriType leaves the present purpose in force. The captions are redrawn at the
    // end because they ask m_choice whether the run is for selection only.
    m_params = TDataSentakuParams::parse(params, m_dm.settings().OperatorCode);
    if (m_params.SyoriType >= 0)
        m_choice.setPurpose(steps::ChoicePurpose(m_params.SyoriType));
    m_formStyle = m_params.FormStyle;
    m_manualFree = m_params.ManualFree;
    applyKeyCaptions();
}

// Answers 1 for a choice, 2 for a cancelled run, 3 when the operator confirmed ending the program,
// and -1 when the window could not be built. A non-modal call shows the window and answers 1 at
// once, before anything is chosen.
int TDataSentakuBox::Execute(bool modal)
{
    platform::DesktopServices &desktop = m_ctx.desktop();
    // The hourglass of the launch goes: the operator works in this window now.
    desktop.setBusy(false);
    if (!modal) {
        ListLoad();
        show();
        return 1;
    }
    if (!m_ready) {
        desktop.showMessage(MessageKind::Error,
                            QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()),
                            MessageButtons::Yes, MessageResult::Yes);
        return -1;
    }
    ListLoad();
    const int result = desktop.runDialog(*this);
    // A dialog answered without being shown still goes through its close.
    if (!m_closing)
        storeSettings();
    // Unless the caller asked to free the window itself, it is deleted once control is back in the
    // event loop. The caller must then not keep the pointer beyond the call; the result below can
    // still be read because the deletion is deferred.
    if (!m_manualFree)
        deleteLater();
    // Result 3 is set by closeQuery after the question about ending the program; a result other
    // than that or Accepted counts as cancelled.
    return result == QDialog::Accepted ? 1 : result == 3 ? 3 : 2;
}

// ---------------------------------------------------------------------------------
// The list

QString TDataSentakuBox::currentRowKey(int gridRow)
{
    // A negative row means the current one. The key joins Rec and the upper-case folder, so Rec 7
    // in "c:/d/a" gives "7|C:/D/A", and rows that share a Rec are told apart by their folder. An
    // empty key means there is no record.
    const TDataListRec *rec = recOfRow(gridRow < 0 ? PerfectGrid1->currentRow() : gridRow);
    return rec ? QStringLiteral("%1|%2").arg(rec->Rec).arg(rec->LocalPath.toUpper()) : QString();
}

// Reads everything again and rebuilds the grid. It replaces m_entries, so record pointers and
// entry references taken before the call must not be used after it; callers copy the slot number
// first and find the row again with selectSlot.
void TDataSentakuBox::ListLoad()
{
    TSystemDef &def = m_dm.settings();
    // The current data set stays current across a sort, a search and "更新".
    const QString current = currentRowKey();
    // 1: the data place of the server modes.
    if (def.ConnectionMode == SERVER || def.ConnectionMode == SBC) {
        const QSignalBlocker quiet(cmbDataMan);
        cmbDataMan->clear();
        // PlaceNames reloads the places and has to run before PlaceRecAt, whose positions refer to
        // that list. Each name ends with "\r", so "A\rB\r" would split into a third, empty part;
        // skipping it leaves positions 0 and 1.
        const QStringList names = m_placeBox->PlaceNames().split(u'\r', Qt::SkipEmptyParts);
        for (int i = 0; i < names.size(); ++i)
            cmbDataMan->addItem(names[i], m_placeBox->PlaceRecAt(i));
        // The stored place may have been deleted since; the first one in the list then takes over.
        // With no places at all the combo box stays empty and m_place becomes 0.
        int index = cmbDataMan->findData(def.CurrentDataPlace);
        if (index < 0)
            index = 0;
        cmbDataMan->setCurrentIndex(index);
        m_place = cmbDataMan->count() > 0 ? cmbDataMan->currentData().toInt() : 0;
        m_placeName = cmbDataMan->currentText();
    } else {
        m_place = 0;
    }
    // 2-3: the saved conditions, or the caller's for this run (with the saved sort).
    TDataKensakuRec saved;
    // Operator and list type are filled in before SelectRecord is handed the record, and the
    // operator code is compared again below.
    saved.OpCode = def.OperatorCode;
    saved.ListType = 0;
    m_dm.errors().attempt([&] { TDataListKensaku(m_dm.Def).SelectRecord(saved); });
    // Three sources, in this order: conditions passed by the caller win on each load; without them
    // the stored ones are taken on the first load or after a change of operator; otherwise those
    // in memory stay. In each case the sort comes from the stored record, which is why
    // SortByColumn writes before it reloads.
    if (m_params.JyokenSet) {
        TDataKensakuRec conditions = m_params.Conditions;
        conditions.SortCol = saved.SortCol;
        conditions.SortType = saved.SortType;
        m_conditions = conditions;
    } else if (m_conditions.OpCode == 0 || m_conditions.OpCode != saved.OpCode) {
        m_conditions = saved;
    } else {
        // A reload keeps the conditions in force and takes the stored sort.
        m_conditions.SortCol = saved.SortCol;
        m_conditions.SortType = saved.SortType;
    }
    // 4: "検索解除" while conditions are in use.
    btnSearchCancel->setEnabled(!m_choice.selectionOnly() && m_conditions.JyokenUse != 0);
    // 5-6: the catalogue, the filter, the grid.
    loadCatalogue();
    // Holds positions in m_entries, not grid rows. The two differ as soon as an entry is filtered
    // out or has children.
    m_shown.clear();
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (PassesFilter(m_entries[i].Data, m_conditions))
            m_shown.push_back(i);
    }
    PerfectGrid1->setRowCount(0);
    if (!m_shown.empty())
        fillGrid();
    // The cursor goes back to the row with the same key. When that data set is gone or filtered
    // out, it stays on the first row, where fillGrid put it.
    if (!current.isEmpty()) {
        for (int r = 0; r < PerfectGrid1->rowCount(); ++r) {
            if (currentRowKey(r) == current) {
                PerfectGrid1->setCurrentCell(r, ColCode);
                PerfectGrid1->scrollToItem(PerfectGrid1->item(r, ColCode));
                break;
            }
        }
    }
    // 7: the automation switch, the previous selection.
    cboxKyoyuDataAuto->setChecked(def.SharedAutoStore);
    // The folder closeQuery tries to return to when the run is cancelled.
    m_previousDataPath = def.DataPath;
    applyKeyCaptions();
    updateSharedButtons();
}

// The place has to be set before Execute reads the catalogue. SortType 1 asks for descending
// order; the rows are then copied into m_entries, which the grid refers to by position.
void TDataSentakuBox::loadCatalogue()
{
    m_list->SetDataPlace(m_place);
    m_dm.errors().attempt(
        [&] { m_list->Execute(false, SortKindOfColumn(m_conditions.SortCol), m_conditions.SortType == 1, QString()); });
    m_entries = m_list->rows();
}

// Draws each entry of m_shown with its children directly below it. With two entries, the first
// having two children, the rows carry the index/child pairs 0/0, 0/1, 0/2 and 1/0. Expects an
// empty grid and the header items made by applyConnectionMode.
void TDataSentakuBox::fillGrid()
{
    const TSystemDef &def = m_dm.settings();
    const int sortColumn = datalistgrid::columnOfSortCol(m_conditions.SortCol);
    for (int c = 0; c < ColumnCount; ++c) {
        // Starts from the plain header text each time, so the arrow of the previous sort column
        // disappears.
        QString text = QString::fromUtf16(kColumns[c].header);
        if (c == sortColumn)
            text += m_conditions.SortType == 1 ? QStringLiteral("▼") : QStringLiteral("▲");
        PerfectGrid1->horizontalHeaderItem(c)->setText(text);
    }
    PerfectGrid1->horizontalHeaderItem(def.ConnectionMode == LOCAL ? ColShared : ColLock)
        ->setText(def.ConnectionMode == LOCAL ? QStringLiteral("共有") : QStringLiteral("鍵"));

    int gridRow = 0;
    for (int index : m_shown) {
        TDataSentakuRec &entry = m_entries[index];
        // Entries of another kind get no row of their own, although they stay in m_entries and
        // m_shown.
        const int gassan = entry.Data.Gassan;
        if (gassan != GassanNormal && gassan != GassanCombined && gassan != GassanCombinedBranches)
            continue;
        PerfectGrid1->insertRow(gridRow);
        drawRow(gridRow, entry.Data, index, 0);
        ++gridRow;
        // The children are read afresh and drawn below their parent.
        m_dm.errors().attempt([&] { m_list->GetDataListChildRecord(entry); });
        for (int c = 0; c < int(entry.Children.size()); ++c) {
            PerfectGrid1->insertRow(gridRow);
            drawRow(gridRow, entry.Children[c], index, c + 1);
            ++gridRow;
        }
    }
    if (PerfectGrid1->rowCount() > 0)
        PerfectGrid1->setCurrentCell(0, ColCode);
}

// Fills the cells of an existing row and can be called again to redraw it. index and child are
// stored in hidden cells and are the way back to the record; child is 0 for the entry itself and
// counts from 1 for its children.
void TDataSentakuBox::drawRow(int gridRow, const TDataListRec &rec, int index, int child)
{
    const TSystemDef &def = m_dm.settings();
    // Puts a new item in the cell; the table deletes the one it replaces, so an icon set earlier
    // goes with it. The icons are therefore set after these calls.
    auto set = [&](int column, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(kColumns[column].align | Qt::AlignVCenter);
        PerfectGrid1->setItem(gridRow, column, item);
    };
    datalistgrid::drawSharedCells(*PerfectGrid1, gridRow, rec, child != 0, def.DataRootFolder);
    set(ColLock, QString());
    set(ColShared, QString());
    set(ColLockCode, QString::number(rec.DataLock));
    // NetDrive 1 marks a shared data set. With KyoyuLock 0 it is still on the shared side and gets
    // the shared icon; with KyoyuLock 1 it has been fetched and ColFetched holds "1".
    const bool onSharedSide = rec.NetDrive == 1 && rec.KyoyuLock == 0;
    set(ColFetched, rec.NetDrive == 1 && rec.KyoyuLock == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    const QString version = QStringLiteral("%1.%2.%3").arg(rec.VerMajor).arg(rec.VerMinor1).arg(rec.VerMinor2);
    set(ColVersionNumber, version);
    // Grey: updating is forbidden and the version needs an update.
    const bool blocked = steps::DataSetChoice::UpdateBlocked(rec);
    set(ColUpdateBlocked, blocked ? QStringLiteral("1") : QStringLiteral("0"));
    set(ColGassan, QString::number(rec.Gassan));
    set(ColIndex, QString::number(index));
    set(ColChild, QString::number(child));
    set(ColBroken, QString::number(rec.DataStatus));
    if (rec.DataLock != 0)
        PerfectGrid1->item(gridRow, ColLock)->setIcon(datalistgrid::picture(datalistgrid::PictureLock));
    if (onSharedSide)
        PerfectGrid1->item(gridRow, ColShared)->setIcon(datalistgrid::picture(datalistgrid::PictureShared));
    // Has to come last, since paintRow reads the ColUpdateBlocked cell filled above.
    paintRow(gridRow, rec);
}

// Takes the grey state from the row's cell and the damaged state from the record. After a change
// of DataStatus a call is enough; a change of the update lock needs drawRow.
void TDataSentakuBox::paintRow(int gridRow, const TDataListRec &rec)
{
    const bool grey = PerfectGrid1->item(gridRow, ColUpdateBlocked)->text() == QStringLiteral("1");
    datalistgrid::paintRow(*PerfectGrid1, gridRow, PerfectGrid1->property("alternateColour").toInt(), rec.DataStatus == 1,
                           grey);
}

// Translates a grid row into its record by the hidden index and child cells, or answers nullptr.
// The pointer leads into m_entries and is good until the next ListLoad.
TDataListRec *TDataSentakuBox::recOfRow(int gridRow)
{
    if (gridRow < 0 || gridRow >= PerfectGrid1->rowCount() || gridRow == kNoRow)
        return nullptr;
    const QTableWidgetItem *indexItem = PerfectGrid1->item(gridRow, ColIndex);
    const QTableWidgetItem *childItem = PerfectGrid1->item(gridRow, ColChild);
    // A row that has been inserted but not yet drawn has no items.
    if (!indexItem || !childItem)
        return nullptr;
    const int index = indexItem->text().toInt();
    const int child = childItem->text().toInt();
    // Between loadCatalogue and the refill, the cells still hold positions of the old list, so
    // they are checked against the present m_entries.
    if (index < 0 || index >= int(m_entries.size()))
        return nullptr;
    TDataSentakuRec &entry = m_entries[index];
    if (child == 0)
        return &entry.Data;
    // Children count from 1 in the cell and from 0 in the list: cell value 2 is Children[1].
    return child <= int(entry.Children.size()) ? &entry.Children[child - 1] : nullptr;
}

// Puts the cursor on the data set named by DataPath, ignoring letter case. Without a match the
// cursor stays where it is; the grid gets the focus in either case.
void TDataSentakuBox::PlaceCursor()
{
    const QString path = m_dm.settings().DataPath;
    for (int r = 0; r < PerfectGrid1->rowCount(); ++r) {
        const TDataListRec *rec = recOfRow(r);
        if (!rec || rec->LocalPath.compare(path, Qt::CaseInsensitive) != 0)
            continue;
        PerfectGrid1->setCurrentCell(r, ColCode);
        // With six or more rows above it, the sixth row above it comes to the top.
        if (r >= 6)
            PerfectGrid1->verticalScrollBar()->setValue(r - 6);
        break;
    }
    PerfectGrid1->setFocus();
}

// A click on the present sort column flips the direction; another column starts ascending.
// Repeated clicks on a new column thus give SortType 0, 1, 0.
void TDataSentakuBox::SortByColumn(int column)
{
    const int sortCol = datalistgrid::sortColOfColumn(column);
    if (sortCol == m_conditions.SortCol)
        m_conditions.SortType = m_conditions.SortType == 1 ? 0 : 1;
    else {
        m_conditions.SortCol = sortCol;
        m_conditions.SortType = 0;
    }
    // The stored sort is what the list load reads.
    m_dm.errors().attempt([&] { TDataListKensaku(m_dm.Def).UpdateRecordSortField(m_conditions); });
    ListLoad();
}

// ---------------------------------------------------------------------------------
// Selection

bool TDataSentakuBox::choosable(const TDataListRec *rec) const
{
    // Without a row F12 keeps its caption, and chooses nothing.
    return !rec || (m_choice.Choosable(*rec) && PerfectGrid1->isEnabled());
}

// The separate test for a missing record is needed because choosable answers true for nullptr,
// which only keeps the F12 caption.
void TDataSentakuBox::Selection()
{
    if (PerfectGrid1->rowCount() == 0)
        return;
    const int row = PerfectGrid1->currentRow();
    TDataListRec *rec = recOfRow(row);
    if (!rec || !choosable(rec))
        return;
    // Clears a result left from an earlier attempt; done sets the new one.
    setResult(0);
    takeChoice(m_choice.Select(*rec), row, *rec);
}

// Puts the outcome of Select into effect. Paths go into the settings before done is called,
// because done runs storeSettings. A Destination run fills DestinationPaths and leaves DataPath
// alone, whereas Chosen goes through leaveChosen.
void TDataSentakuBox::takeChoice(const steps::ChoiceResult &choice, int gridRow, TDataListRec &rec)
{
    TSystemDef &def = m_dm.settings();
    switch (choice.outcome) {
    case steps::ChoiceOutcome::Destination:
        // The callers of the module read the destination as these two lines.
        def.DestinationPaths = {QStringLiteral("PATH1=%1").arg(choice.workingFolder),
                                QStringLiteral("PATH2=%1").arg(choice.sharedPath)};
        done(QDialog::Accepted);
        return;
    case steps::ChoiceOutcome::Chosen:
        leaveChosen(choice.workingFolder, choice.sharedPath);
        done(QDialog::Accepted);
        return;
    case steps::ChoiceOutcome::Stay:
        break;
    }
    // The window stays open. Record, hidden cell and colours are marked together so that they
    // agree, and the F12 caption is recomputed for the row.
    if (choice.foundDamaged) {
        rec.DataStatus = 1;
        PerfectGrid1->item(gridRow, ColBroken)->setText(QStringLiteral("1"));
        paintRow(gridRow, rec);
        applyKeyCaptions();
    }
}

// ---------------------------------------------------------------------------------
// The lock column

void TDataSentakuBox::LockColumnClick(int gridRow)
{
    // Toggles the operator's own lock on a data set. It works in the server modes only, and not
    // while the grid is disabled for a change of place.
    const TSystemDef &def = m_dm.settings();
    if ((def.ConnectionMode != SERVER && def.ConnectionMode != SBC) || !PerfectGrid1->isEnabled())
        return;
    TDataListRec *rec = recOfRow(gridRow);
    if (!rec)
        return;
    const QString folder = rec->LocalPath;
    // 1: the state as the server has it now, with the data-file message.
    if (!m_choice.DataFileExists(folder)) {
        m_ctx.desktop().showMessage(MessageKind::Warning, QStringLiteral("このフォルダには財務データがありません。\r"),
                                    MessageButtons::Yes, MessageResult::Yes);
        return;
    }
    TDataInfomationRec info;
    // The state is read anew from the data set, because the row shows what was true when the list
    // was drawn and other operators may have changed it.
    m_info->ReadDataInfo(folder, info);
    const int state = info.Status;
    if (state == DataStatusUnknown)
        return;
    // 3: states that allow no lock.
    if (state > DataStatusLocked) {
        m_choice.StateBox(QStringLiteral("選択データの状態"), folder, info.StatusOpCode, info.StatusOpName,
                 QStringLiteral("このデータは%1のため処理が行えません。").arg(TDataSentakuListCtl::StatusName(state)));
        return;
    }
    // 2: lock, unlock one's own lock, or refuse another operator's. The catalogue keeps
    // the login number of the locking operator.
    const int group = def.GroupId * 10000;
    // Reduces an operator code to its number within the group, so that both sides of a comparison
    // have the same form. With GroupId 3 the group is 30000 and code 30012 becomes 12; with
    // GroupId 0 the code is used as it is.
    auto loginNumber = [group](int operatorCode) { return group > 0 ? operatorCode % group : operatorCode; };
    const int mine = loginNumber(def.OperatorCode);
    int held = -1; // also when the lock cannot be written (reported)
    if (state != DataStatusLocked)
        m_dm.errors().attempt([&] { held = m_list->SetDataLock(*rec, 0, mine); });
    else if (loginNumber(info.StatusOpCode) == mine)
        m_dm.errors().attempt([&] { held = m_list->SetDataLock(*rec, mine, 0); });
    else
        held = loginNumber(info.StatusOpCode);
    if (held < 0)
        return; // reported, or the slot holds another data set now
    if (held != 0 && held != mine) {
        // Another operator holds the lock (perhaps since a moment ago): the box names them.
        if (state != DataStatusLocked)
            m_info->ReadDataInfo(folder, info);
        m_choice.StateBox(QStringLiteral("ロックデータの状態"), folder, info.StatusOpCode, info.StatusOpName,
                 QStringLiteral("このデータは違うオペレータによりロックされているため解除は行えません。"));
    }
    // Also reached when another operator holds the lock, so the row then shows that lock. An empty
    // icon takes the picture away.
    rec->DataLock = held;
    PerfectGrid1->item(gridRow, ColLockCode)->setText(QString::number(held));
    PerfectGrid1->item(gridRow, ColLock)->setIcon(held != 0 ? QIcon(datalistgrid::picture(datalistgrid::PictureLock)) : QIcon());
}

// ---------------------------------------------------------------------------------
// Closing

void TDataSentakuBox::cancel()
{
    // The caption works as the switch: while it is the bare "ESC:", neither the button nor the key
    // closes the window.
    if (btnEsc->text() == QStringLiteral("ESC:"))
        return;
    done(QDialog::Rejected);
}

// A module launched by name answers with its result code only: the data set it leaves
// chosen (its working folder and, for a shared one, its shared folder) goes back to the
// caller through the settings, from here only.
void TDataSentakuBox::leaveChosen(const QString &folder, const QString &sharePath)
{
    TSystemDef &def = m_dm.settings();
    def.DataPath = folder;
    def.SelectedSharePath = sharePath;
}

// Decides whether the window may close and with which result. False keeps it open with the result
// back at 0. It reads result(), so done must have set that first, and it can turn a rejection into
// 3.
bool TDataSentakuBox::closeQuery()
{
    TSystemDef &def = m_dm.settings();
    platform::DesktopServices &desktop = m_ctx.desktop();
    // Only the window's close button at program start asks whether to end the program. ESC does
    // not set m_closedByWindowButton and goes on to the fallback below.
    if (purpose() == steps::ChoicePurpose::AtStart && m_closedByWindowButton && result() != QDialog::Accepted) {
        const MessageResult answer = desktop.showLines(
            MessageKind::Confirmation, {def.AppDisplayName + QStringLiteral("を終了します。よろしいですか？")},
            MessageButtons::OkCancel, MessageResult::Ok);
        if (answer != MessageResult::Ok) {
            setResult(0);
            return false;
        }
        setResult(3);
        return true;
    }
    if ((purpose() == steps::ChoicePurpose::AtStart || purpose() == steps::ChoicePurpose::ForModule)
        && result() != QDialog::Accepted) {
        // A cancelled run falls back to the data chosen before.
        if (m_choice.FallBackTo(m_previousDataPath) == steps::FallBack::Previous) {
            leaveChosen(withoutTrailingSlash(m_previousDataPath), QString());
        } else {
            // There is no earlier data set to return to, so the settings name none. At program
            // start the window then stays open; for a module the cancel goes through.
            leaveChosen(QString(), QString());
            if (purpose() == steps::ChoicePurpose::AtStart) {
                setResult(0);
                return false;
            }
        }
    }
    // A Destination run leaves DataPath as it was, so the data database is connected to that
    // folder again if it is no longer open. This applies to chosen and cancelled runs alike.
    if (purpose() == steps::ChoicePurpose::Destination && !m_dm.Dat.IBDatabaseDAT.isConnected())
        m_dm.errors().attempt([&] { m_dm.fnAccDatConnected(def.ServerHost, def.DataPath, false); });
    return true;
}

// Accept, cancel and the close button all arrive here. The result is set first because closeQuery
// judges by it, and result() rather than r is passed on because closeQuery may have changed it,
// for example from Rejected to 3. m_closing turns away a second call during the close.
void TDataSentakuBox::done(int r)
{
    if (m_closing)
        return;
    setResult(r);
    if (!closeQuery())
        return;
    m_closing = true;
    storeSettings();
    QDialog::done(result());
}

// Sets m_closing itself, since Execute also calls it directly when the dialog was answered without
// passing through done. How much is kept depends on the purpose: a TakeOutSlot run stores the sort
// only, and a Destination run changes the place in memory without calling fnPutSysDef.
void TDataSentakuBox::storeSettings()
{
    m_closing = true;
    TSystemDef &def = m_dm.settings();
    m_dm.errors().attempt([&] { TDataListKensaku(m_dm.Def).UpdateRecordSortField(m_conditions); });
    if (purpose() == steps::ChoicePurpose::TakeOutSlot)
        return;
    def.CurrentDataPlace = def.ConnectionMode == LOCAL ? 0 : m_place;
    if (purpose() != steps::ChoicePurpose::Destination)
        m_dm.errors().attempt([&] { m_dm.Def.fnPutSysDef(); });
}

void TDataSentakuBox::closeEvent(QCloseEvent *event)
{
    // The close is already under way or finished, so the event is accepted without asking again.
    if (m_closing) {
        event->accept();
        return;
    }
    // Set only for the length of done, so that closeQuery can tell the close button from ESC.
    m_closedByWindowButton = true;
    done(QDialog::Rejected);
    m_closedByWindowButton = false;
    // m_closing shows whether closeQuery agreed. Otherwise the event is ignored, which keeps the
    // window on the screen.
    if (m_closing)
        event->accept();
    else
        event->ignore();
}

void TDataSentakuBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Back from the shared data selection, the cursor stays on the row it assigned.
    if (std::exchange(m_backFromSharedSelection, false))
        PerfectGrid1->setFocus();
    else
        PlaceCursor();
}

// ---------------------------------------------------------------------------------
// Keys and the incremental search

void TDataSentakuBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F12:
        Selection();
        return;
    // Handled here because QDialog would reject the window on Escape by itself, past the caption
    // test in cancel.
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_F4:
        UnassignShared();
        return;
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
        // The data management functions are not part of this program: a key does what
        // its button does, and a bare caption does nothing.
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// Follows the focus of the place combo box and handles the grid's keys in a fixed order: choosing,
// closing, moving the cursor, then the search. Returning true keeps a key from the table; what is
// not handled goes on to it.
bool TDataSentakuBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cmbDataMan) {
        if (event->type() == QEvent::FocusIn) {
            enterPlaceCombo();
        } else if (event->type() == QEvent::FocusOut) {
            // Its own drop-down list and another window's turn are still editing.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Leaving on these two reasons would reload the list and refill the combo box while
            // the operator is still choosing in it.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                leavePlaceCombo();
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched != PerfectGrid1 || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Selection();
        return true;
    }
    if (key->key() == Qt::Key_F12 || key->key() == Qt::Key_Escape) {
        keyPressEvent(key);
        return true;
    }
    if (datalistgrid::moveCursorByKey(*PerfectGrid1, *key, ColCode))
        return true;
    // Combinations with Ctrl or Alt are left to the table and do not start a search; Shift is
    // allowed.
    if (PerfectGrid1->rowCount() == 0 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // Digits, letters and the punctuation keys of the keyboard and the numeric pad.
    const QString text = key->text();
    if (text.size() == 1) {
        const QChar c = text.front();
        // Accepts the characters from 0x21 to 0x7E, so space and control characters are left out.
        // The key is consumed so that the table's own keyboard search does not run beside this
        // one.
        if (c.unicode() > 0x20 && c.unicode() < 0x7F) {
            incrementalKey(c.toUpper());
            return true;
        }
    }
    return false;
}

// Adds a character to the search text, shows it above the grid and restarts the timer; the search
// itself runs when no further character arrives in time.
void TDataSentakuBox::incrementalKey(QChar c)
{
    m_searchBuffer += c;
    if (m_searchBuffer.size() > txtIncSerch->maxLength())
        return;
    const QRect grid = PerfectGrid1->geometry();
    // Places the field by hand, a tenth of the grid's width plus 4 from its left edge and 12 above
    // its top: a grid at left 10, top 100 and width 960 puts it at 110, 88.
    txtIncSerch->move(grid.left() + grid.width() / 10 + 4, grid.top() - 12);
    txtIncSerch->setText(m_searchBuffer);
    txtIncSerch->show();
    txtIncSerch->raise();
    int interval = IncSerchTimer.interval();
    if (interval < 2000)
        interval += 500;
    // The wait grows with typing: from the resting 0 it is 500 ms after the first character, 1000
    // after the second, and stays at 1000 from the third on.
    IncSerchTimer.setInterval(std::min(interval, 1000));
    IncSerchTimer.start();
}

// Looks for the next code that begins with the typed text, ignoring case, and then returns field,
// buffer and interval to rest whether or not something was found.
void TDataSentakuBox::IncSerchTimerTimer()
{
    IncSerchTimer.stop();
    const QString wanted = m_searchBuffer;
    if (focusWidget() == PerfectGrid1) {
        const int current = std::max(PerfectGrid1->currentRow(), 0);
        const int rows = PerfectGrid1->rowCount();
        auto matches = [&](int r) {
            if (PerfectGrid1->isRowHidden(r))
                return false;
            const QTableWidgetItem *item = PerfectGrid1->item(r, ColCode);
            return item && item->text().left(wanted.size()).compare(wanted, Qt::CaseInsensitive) == 0;
        };
        int hit = -1;
        // Starts below the current row and wraps round, with the current row itself as the last
        // candidate. From row 4 of 10 the order is 5 to 9, then 0 to 4, so typing the same text
        // again moves on to the next match.
        for (int r = current + 1; r < rows && hit < 0; ++r)
            if (matches(r))
                hit = r;
        for (int r = 0; r <= current && r < rows && hit < 0; ++r)
            if (matches(r))
                hit = r;
        if (hit >= 0) {
            PerfectGrid1->setCurrentCell(hit, ColCode);
            PerfectGrid1->scrollToItem(PerfectGrid1->item(hit, ColCode));
        }
    }
    // Back to the resting value, so that the next search begins at 500 ms again.
    IncSerchTimer.setInterval(0);
    m_searchBuffer.clear();
    txtIncSerch->clear();
    txtIncSerch->hide();
}

// ---------------------------------------------------------------------------------
// The data place (server modes)

void TDataSentakuBox::enterPlaceCombo()
{
    m_placeEditing = true;
    // A disabled grid is the sign that the list is waiting: choosable then refuses rows, and the
    // refresh and detail buttons answer with a message. The captions are redrawn after this so
    // that F12 turns bare.
    PerfectGrid1->setEnabled(false);
    applyKeyCaptions();
    // Comes after applyKeyCaptions, which would enable the search button again. Both buttons get
    // their normal state back through ListLoad when the combo box is left.
    btnSearch->setEnabled(false);
    btnSearchCancel->setEnabled(false);
}

void TDataSentakuBox::leavePlaceCombo()
{
    // Reached both from a choice and from the loss of focus that follows it; the flag lets only
    // the first of them reload the list.
    if (!m_placeEditing)
        return;
    m_placeEditing = false;
    // ListLoad picks the place from CurrentDataPlace, so the new one must be stored before the
    // reload.
    if (cmbDataMan->currentIndex() >= 0)
        m_dm.settings().CurrentDataPlace = cmbDataMan->currentData().toInt();
    // Enabled before the reload, because the captions set there depend on it.
    PerfectGrid1->setEnabled(true);
    ListLoad();
}

void TDataSentakuBox::runPlaceBox()
{
    // The place dialog starts on the place shown; after OK the list keeps that place
    // while it still exists.
    m_dm.settings().CurrentDataPlace = m_place;
    if (m_placeBox->Execute() != QDialog::Accepted)
        return;
    ListLoad();
}

// ---------------------------------------------------------------------------------
// Hints, shared-data buttons, refresh


void TDataSentakuBox::updateSharedButtons()
{
    applyKeyCaptions();
    if (m_dm.settings().ConnectionMode != LOCAL || cboxKyoyuDataAuto->isChecked())
        return;
    // A local row can fetch only while it is empty, since it is then assigned a shared data set. A
    // shared row offers fetching while it is on the shared side and storing once it is fetched. A
    // damaged data set is not offered for storing.
    const TDataListRec *rec = recOfRow(PerfectGrid1->currentRow());
    bool down = false, up = false;
    if (rec) {
        if (rec->NetDrive != 1) {
            down = rec->EntText.isEmpty();
        } else if (!datalistgrid::isEmptySlot(*rec)) {
            down = rec->KyoyuLock == 0;
            up = rec->KyoyuLock == 1;
        }
        if (rec->DataStatus == 1)
            up = false;
    }
    btnKyoyuDataDown->setEnabled(down);
    btnKyoyuDataUp->setEnabled(up);
}

// Brings the stored catalogue into line with the data files: rows with a file are updated from it,
// rows whose file is gone are emptied. The grid keeps its rows during the pass, so the row numbers
// hold until the final ListLoad draws the result.
void TDataSentakuBox::DataListRefresh()
{
    platform::DesktopServices &desktop = m_ctx.desktop();
    if (!PerfectGrid1->isEnabled()) {
        desktop.showLines(MessageKind::Information, {QStringLiteral("データリストが応答状態ではないので処理は行えません。")});
        return;
    }
    if (desktop.showMessage(MessageKind::Confirmation, QStringLiteral("データリストの更新をおこないます。\rよろしいですか？"),
                            MessageButtons::YesNo, MessageResult::Yes)
        != MessageResult::Yes)
        return;
    const TSystemDef &def = m_dm.settings();
    {
        const auto progress = desktop.beginProgress(QStringLiteral("更新中"), QStringLiteral("データリストの更新中…"), true);
        // The server's catalogue may have changed since the list was drawn (other
        // computers use the same one): the rows are read from it again first.
        if (def.ConnectionMode == SERVER || def.ConnectionMode == SBC)
            ListLoad();
        // A cancel takes effect between two rows; the rows already handled stay updated.
        for (int r = 0; r < PerfectGrid1->rowCount() && !progress->cancelled(); ++r) {
            progress->setText(QStringLiteral("データリスト（%1行目）の更新中…").arg(r + 1));
            TDataListRec *rec = recOfRow(r);
            if (!rec)
                continue;
            // A damaged data set is not read; its row is only painted again.
            if (rec->DataStatus == 1) {
                paintRow(r, *rec);
                continue;
            }
            // A shared data set that is not fetched lives in its shared folder; while
            // that folder cannot be reached (the share is away) the row keeps its
            // assignment, which only "割当解除" takes back.
            const bool onSharedSide = def.ConnectionMode == LOCAL && rec->NetDrive == 1 && rec->KyoyuLock != 1;
            const QString folder = onSharedSide ? rec->PasName : rec->LocalPath;
            if (onSharedSide && !QFileInfo(folder).isDir())
                continue;
            if (m_choice.DataFileExists(folder)) {
                TDataInfomationRec info;
                m_info->ReadDataInfo(folder, info);
                m_list->InfoToRecord(info, *rec);
                m_dm.errors().attempt([&] {
                    // RowNo 0 is the entry itself, any other number one of its children, which has
                    // its own update call.
                    if (rec->RowNo == 0)
                        m_list->UpdateDataListRecord(*rec, false);
                    else
                        m_list->UpdateDataListChildRecord(*rec, false);
                });
                // For a fetched shared data set the shared side is given the new values as well.
                if (rec->NetDrive == 1 && rec->KyoyuLock == 1)
                    serverBox().UpdateSharedRow(*rec);
            } else if (!rec->EntText.isEmpty()) {
                const TDataListRec emptied = [&] {
                    // An emptied slot is a local one again, in its own working folder.
                    TDataListRec e;
                    m_list->ClearRecord(e, rec->LocalPath.isEmpty() ? rec->PasName : rec->LocalPath);
                    e.Rec = rec->Rec;
                    e.RowNo = rec->RowNo;
                    e.Gassan = rec->Gassan;
                    return e;
                }();
                m_dm.errors().attempt([&] {
                    // An entry's slot is kept and overwritten with the blank record, while a child
                    // is removed altogether.
                    if (rec->RowNo == 0) {
                        m_list->UpdateDataListRecord(emptied, false);
                    } else {
                        m_list->DeleteDataListRecord(*rec);
                    }
                });
                if (def.ConnectionMode == LOCAL && rec->NetDrive != 1) {
                    const QFileInfo data(m_choice.DataFilePath(folder));
                    // Removes the .ini beside the missing data file. completeBaseName drops the
                    // last suffix only, so "a.b.fdb" leads to "a.b.ini". Shared rows keep theirs.
                    QFile::remove(platform::joinPath(folder, data.completeBaseName() + QStringLiteral(".ini")));
                }
            }
        }
    }
    ListLoad();
}

// ---------------------------------------------------------------------------------
// The data detail dialog

void TDataSentakuBox::btnDataInfoClick()
{
    platform::DesktopServices &desktop = m_ctx.desktop();
    if (!PerfectGrid1->isEnabled()) {
        desktop.showLines(MessageKind::Information, {QStringLiteral("データリストが応答状態ではないので処理は行えません。")});
        return;
    }
    const int gridRow = PerfectGrid1->currentRow();
    // The pointer is used up to the end of the method, which works because nothing here reloads
    // the list; the row is redrawn in place instead.
    TDataListRec *rec = recOfRow(gridRow);
    if (!rec)
        return;
    const TSystemDef &def = m_dm.settings();
    // Kept because drawRow writes these two numbers back into the hidden cells on each redraw.
    const int index = PerfectGrid1->item(gridRow, ColIndex)->text().toInt();
    const int child = PerfectGrid1->item(gridRow, ColChild)->text().toInt();
    const QString folder = rec->LocalPath;
    // A data set with a fiscal year is verified first (when verification is on).
    if ((rec->Kishu.isValid() || rec->Kimatu.isValid()) && rec->DataStatus != 1
        && m_dm.CheckDataBroken(def.ServerHost, folder, false) == 0) {
        m_ctx.desktop().showMessage(MessageKind::Error, TDataInfoFile::DataDamagedMessage());
        rec->DataStatus = 1;
        drawRow(gridRow, *rec, index, child);
    }

    // The folder is handed over as it is: a path that is opened keeps its letter case
    // (the dialog shows it in upper case).
    TDataSyosaiInput input;
    input.Source = 0;
    input.Row = *rec;
    input.Folder = folder;
    input.UpdateLock = rec->UpdateLock;
    input.ListName = rec->EntText;
    // A shared data set that has not been fetched can be looked at but not changed.
    input.ReadOnly = rec->NetDrive == 1 && rec->KyoyuLock == 0;
    input.DataPlace = m_place;
    TDataSyosaiInfoBox box(m_ctx, input, this);
    if (box.Execute() == QDialog::Accepted) {
        // The state is checked before a status is cleared: a name changed in the same
        // visit to a data set in use is dropped.
        if (m_choice.allowedStates().contains(m_choice.CheckedState(folder))) {
            const QString name = box.ListName();
            TDataInfomationRec changed;
            TDataInfomation::ClearInfoRec(changed);
            changed.DataListName = name;
            changed.UpdateLock = box.UpdateLock();
            m_dm.errors().attempt([&] { m_info->UpdateDataInfomation(def.ServerHost, folder, changed); });
            // The display name of a child may carry a prefix before its name, which is kept: "-
            // East" with the name "East" renamed to "West" becomes "- West". This must run before
            // EntText is overwritten, because the old name is what gets cut off.
            if (rec->DispName.endsWith(rec->EntText) && rec->RowNo > 0)
                rec->DispName = rec->DispName.left(rec->DispName.size() - rec->EntText.size()) + name;
            else
                rec->DispName = name;
            rec->EntText = name;
            rec->UpdateLock = box.UpdateLock();
            // The name and the update lock are also written to the folder's ini values. A failure
            // is shown, and the rest of the changes go on.
            try {
                m_info->WriteIniValue(folder, QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), name, false);
                m_info->WriteIniValue(folder, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"),
                                      QString::number(rec->UpdateLock), false);
            } catch (const std::exception &e) {
                desktop.showMessage(MessageKind::Error, DbErrorUserText(e));
            }
            if (def.ConnectionMode == LOCAL && rec->NetDrive == 1)
                serverBox().UpdateSharedRow(*rec);
        }
        if (box.StatusClear()) {
            try {
                m_info->SetStatus(folder, DataStatusFree);
            } catch (const std::exception &e) {
                desktop.showMessage(MessageKind::Error, DbErrorUserText(e));
            }
            rec->DataLock = 0;
        }
        m_dm.errors().attempt([&] {
            if (rec->RowNo == 0)
                m_list->UpdateDataListRecord(*rec, true);
            else
                m_list->UpdateDataListChildRecord(*rec, true);
        });
        drawRow(gridRow, *rec, index, child);
    }
    // Checked apart from the dialog's result, so a rebuilt data set loses its damaged mark even
    // when the dialog was cancelled.
    if (box.Rebuilt()) {
        rec->DataStatus = 0;
        drawRow(gridRow, *rec, index, child);
        PerfectGrid1->setCurrentCell(gridRow, ColCode);
    }
    applyKeyCaptions();
}

// ---------------------------------------------------------------------------------
// Shared data (LOCAL mode)

TServerSentakuBox &TDataSentakuBox::serverBox()
{
    // Made on first use and then kept, with this window as its parent.
    if (!m_serverBox)
        m_serverBox = std::make_unique<TServerSentakuBox>(m_ctx, this);
    return *m_serverBox;
}

// For a child row this answers the entry of its parent, so fetching and storing shared data act on
// the whole entry whichever of its rows is current.
TDataSentakuRec *TDataSentakuBox::entryOfRow(int gridRow)
{
    if (!recOfRow(gridRow))
        return nullptr;
    const int index = PerfectGrid1->item(gridRow, ColIndex)->text().toInt();
    return index >= 0 && index < int(m_entries.size()) ? &m_entries[index] : nullptr;
}

// Finds a slot again after a reload, when old pointers and row numbers no longer hold. It looks at
// the entry's own row (RowNo 0), not at children, and leaves the cursor alone when the slot is not
// in the list.
void TDataSentakuBox::selectSlot(int rec)
{
    for (int r = 0; r < PerfectGrid1->rowCount(); ++r) {
        const TDataListRec *row = recOfRow(r);
        if (row && row->Rec == rec && row->RowNo == 0) {
            PerfectGrid1->setCurrentCell(r, ColCode);
            PerfectGrid1->scrollToItem(PerfectGrid1->item(r, ColCode));
            return;
        }
    }
}

// Answers 1 when the data set was fetched, 0 when an exception stopped it and -1 when the fetch
// was refused. Errors are reported here, so callers only act on the number.
int TDataSentakuBox::fetchShared(TDataSentakuRec &entry)
{
    platform::DesktopServices &desktop = m_ctx.desktop();
    const auto progress = desktop.beginProgress(QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…"));
    TSharedOutcome outcome;
    try {
        const int result = m_list->FetchSharedDataSet(entry, false, outcome);
        outcome.Show(m_dm.errors(), desktop);
        return result;
    } catch (const std::exception &e) {
        progress->stopAnimation();
        outcome.notices.Show(m_dm.errors(), desktop);
        desktop.showMessage(MessageKind::Warning, DbErrorUserText(e));
        return 0;
    }
}

// On an empty local row this leads to the choice of a shared data set; on a shared row it fetches
// the one already assigned, after a question.
void TDataSentakuBox::btnKyoyuDataDownClick()
{
    const int row = PerfectGrid1->currentRow();
    const TDataListRec *rec = recOfRow(row);
    TDataSentakuRec *entry = entryOfRow(row);
    if (!rec || !entry || m_dm.settings().ConnectionMode != LOCAL)
        return;
    platform::DesktopServices &desktop = m_ctx.desktop();
    if (rec->NetDrive != 1) {
        if (!rec->EntText.isEmpty()) {
            desktop.showMessage(MessageKind::Information, QStringLiteral("選択したフォルダには既にデータが登録されています。\r"));
            return;
        }
        assignShared(*entry);
        return;
    }
    if (desktop.showMessage(MessageKind::Confirmation, QStringLiteral("共有データの取得を行います。よろしいですか？"),
                            MessageButtons::YesNo, MessageResult::Yes)
        != MessageResult::Yes)
        return;
    // Copied before ListLoad, which makes rec and entry invalid.
    const int slot = entry->Data.Rec;
    if (fetchShared(*entry) != 1) {
        // The working folder is no longer marked as holding the data set.
        const QString local = entry->Data.LocalPath;
        // Only an info file that exists is changed.
        if (QFileInfo(m_info->InfoFilePath(local)).isFile()) {
            try {
                m_info->SetShareStatus(local, ShareStatusShared);
            } catch (const std::exception &e) {
                desktop.showMessage(MessageKind::Error, DbErrorUserText(e));
            }
        }
    }
    ListLoad();
    selectSlot(slot);
}

// Gives an empty slot a shared data set and tries to fetch it at once. entry points into
// m_entries, so the list must not be reloaded before the record has been stored.
void TDataSentakuBox::assignShared(TDataSentakuRec &entry)
{
    TSystemDef &def = m_dm.settings();
    const int slot = entry.Data.Rec;
    // This window steps aside while the shared data selection is open. QDialog's own
    // hide would end its modal run, so the widget is hidden as a plain widget.
    QWidget::setVisible(false);
    TServerSentakuBox box(m_ctx, this);
    box.setDrive(def.SharedDrive);
    if (box.Execute() == 1) {
        // The drive is remembered only after a selection, not when the box was cancelled.
        def.SharedDrive = box.drive();
        m_dm.errors().attempt([&] { m_dm.Def.fnPutSysDef(); });
        TDataListRec &rec = entry.Data;
        rec.NetDrive = 1;
        rec.PasName = box.SelectedSharedFolder();
        rec.EntText = box.SelectedSharedName();
        rec.DispName = box.SelectedSharedName();
        // Called once the record carries its shared folder and names; the fetch that follows gets
        // the entry with its working folder set.
        m_list->ComputeLocalPath(rec);
        // A refused fetch (-1) leaves the mark of the computer that holds the data set.
        if (fetchShared(entry) == 0)
            box.SetSharedState(box.SelectedSharedFolder(), ShareStatusShared);
        // Stored whatever the fetch answered, so the assignment remains and the data set can be
        // fetched later with the same button.
        m_dm.errors().attempt([&] { m_list->UpdateDataListRecord(entry.Data, false); });
        ListLoad();
        selectSlot(slot);
    }
    // Has to be set before show, because showEvent reads it there.
    m_backFromSharedSelection = true;
    show();
    PerfectGrid1->setFocus();
}

// Stores a fetched data set back on the shared side, after checking the members of a combined one.
// The list is reloaded even after a failure, so the grid shows the state that was reached.
void TDataSentakuBox::btnKyoyuDataUpClick()
{
    const int row = PerfectGrid1->currentRow();
    const TDataListRec *rec = recOfRow(row);
    TDataSentakuRec *entry = entryOfRow(row);
    if (!rec || !entry || rec->NetDrive != 1 || rec->KyoyuLock != 1)
        return;
    platform::DesktopServices &desktop = m_ctx.desktop();
    bool brokenMember = false;
    // One damaged member stops the storing of the whole combined set, because it is stored as one
    // entry.
    if (entry->Data.isCombinedParent() || !entry->Children.isEmpty()) {
        brokenMember = entry->Data.DataStatus == 1;
        for (const TDataListRec &child : std::as_const(entry->Children))
            brokenMember = brokenMember || child.DataStatus == 1;
    }
    if (brokenMember) {
        desktop.showLines(MessageKind::Error,
                          {QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの保管を中止します。"),
                           QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。"),
                           QStringLiteral("ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。")});
        return;
    }
    if (desktop.showMessage(MessageKind::Confirmation, QStringLiteral("共有データの保管を行います。よろしいですか？"),
                            MessageButtons::YesNo, MessageResult::Yes)
        != MessageResult::Yes)
        return;
    const int slot = entry->Data.Rec;
    {
        const auto progress = desktop.beginProgress(QStringLiteral("共有データ送信中"), QStringLiteral("共有データへ送信中…"));
        TSharedOutcome outcome;
        try {
            m_list->StoreSharedDataSet(*entry, outcome);
            outcome.Show(m_dm.errors(), desktop);
        } catch (const std::exception &e) {
            progress->stopAnimation();
            outcome.notices.Show(m_dm.errors(), desktop);
            desktop.showMessage(MessageKind::Warning, DbErrorUserText(e));
        }
    }
    ListLoad();
    selectSlot(slot);
}

// The one rule behind both the F4 caption and the F4 action: LOCAL mode, not a selection-only run,
// and an entry's own row whose shared data set is still on the shared side. A fetched row
// (KyoyuLock 1) does not qualify, nor does a child.
bool TDataSentakuBox::unassignable(const TDataListRec *rec) const
{
    return !m_choice.selectionOnly() && m_dm.settings().ConnectionMode == LOCAL && rec && !rec->isChild()
        && rec->NetDrive == 1 && rec->KyoyuLock == 0;
}

void TDataSentakuBox::UnassignShared()
{
    const TDataListRec *rec = recOfRow(PerfectGrid1->currentRow());
    if (!unassignable(rec))
        return;
    if (!rec || rec->NetDrive != 1 || rec->KyoyuLock != 0)
        return;
    if (m_ctx.desktop().showMessage(MessageKind::Confirmation,
                                            QStringLiteral("選択した共有データの割り当てを解除します。\rよろしいですか？"),
                                            MessageButtons::YesNo, MessageResult::No)
        != MessageResult::Yes)
        return;
    // The slot keeps its own working folder and forgets the shared one; the shared
    // side's catalogue is left as it is.
    TDataListRec emptied;
    // Starts from a cleared record with the same working folder. Rec is put back so that the
    // update overwrites this slot.
    m_list->ClearRecord(emptied, rec->LocalPath);
    emptied.Rec = rec->Rec;
    // Copied because the reload below makes rec invalid.
    const int slot = rec->Rec;
    m_dm.errors().attempt([&] { m_list->UpdateDataListRecord(emptied, false); });
    ListLoad();
    selectSlot(slot);
}
