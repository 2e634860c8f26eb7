/*
 * Lets the operator pick, copy, add and delete data sets in a shared folder on a mapped drive.
 * Execute loads the saved sort and filter, finds the drives and runs the dialog; ListLoad reads
 * the stored list into m_entries, and ListRebuild first refreshes that list from the folders. The
 * grid holds no records, only hidden cells that lead back to m_entries, so a row must be resolved
 * again after each reload. keyState decides which actions the current row permits, and the
 * handlers ask it again before acting. Leaving goes through done, which saves the sort and drops a
 * pending copy.
 */
#include "dialogs/ServerSentakuBox.h"
#include "context/AppContext.h"
#include "datastore/DbErrorText.h"

#include "components/Colors.h"
#include "config/SystemDef.h"
#include "datastore/DataInfomation.h"
#include "datastore/DataModule.h"
#include "datastore/DataSentakuListCtl.h"
#include "dialogs/DataListGrid.h"
#include "dialogs/DataListKensakuBox.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "dialogs/FrameworkDialog.h"
#include "dialogs/ServerSentakuCopy.h"
#include "platform/DesktopServices.h"
#include "platform/DriveMap.h"
#include "platform/Environment.h"
#include "platform/ProfileFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;
namespace grid = datalistgrid;

constexpr int kAlternateColour = 0xFFF0E1;
// Passed through colorFromBgr, so the bytes are blue 0x80, green 0x40 and red 0x00: a dark blue.
constexpr int kCursorColour = 0x804000;

struct ColumnSpec {
    const char16_t *header;
    int width;
};
// The entries stand in the order of the column constants. Width 0 makes build hide the column;
// such columns hold each row's state as text for the code to read back.
const ColumnSpec kColumns[TServerSentakuBox::ColumnCount] = {
    {u"No", 40},          {u"コード", 70},         {u"データ名", 248},  {u"会計年度", 80},   {u"会計期間", 180},
    {u"データフォルダ", 200}, {u"バージョン", 90},     {u"共有", 32},       {u"共有値", 0},      {u"バージョン", 0},
    {u"データ更新", 0},    {u"合算区分", 0},        {u"", 0},            {u"", 0},            {u"データステータス", 0},
};

// The part before the bar is the short hint. longHint shows only what follows it, so the hints
// that begin with a bar have no short part.
const QString kGridHint = QStringLiteral(
    "［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n"
    "［共有］欄にｱｲｺﾝが付いているﾃﾞｰﾀは他のｵﾍﾟﾚｰﾀが使用しているため取得できません。\r\n"
    "［F4］で新規にﾃﾞｰﾀ領域を作成できます。\r\n"
    "行を選択すると［ﾃﾞｰﾀ選択］に戻ります。「新しい領域」行への新規ﾃﾞｰﾀ作成や、共有ﾃﾞｰﾀのﾌﾗｯｼｭﾒﾓﾘなどへの保存は［ﾃﾞｰﾀ選択］で行います。");
const QString kGridHintNoDrive = QStringLiteral("|[共有割当]ボタンよりネットワーク上の共有フォルダをドライブに割り当てて下さい。");
const QString kGridHintNoRows = QStringLiteral("|［F4］でﾃﾞｰﾀ領域を作成してください。");
const QString kGridHintPasting = QStringLiteral(
    "貼り付け先を選択して［F2］を押します。|貼り付け先を選択して［F2］を押します。\r\nｺﾋﾟｰ処理を中断する場合は［ESC］を押します。");


QString withoutTrailingSlash(QString path)
{
    // Lets two spellings of a folder compare equal: "/srv/share//" becomes "/srv/share". The size
    // check keeps the root "/" from turning into an empty path.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The framework's input box: a prompt and one line of text.
class InputBox : public QDialog {
public:
    // The proposed text comes selected, so typing replaces it.
    InputBox(const QString &caption, const QString &prompt, const QString &text, int maxLength, QWidget *parent)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("InputBox"));
        setWindowTitle(caption);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(prompt, this));
        txtInput = new QLineEdit(text, this);
        txtInput->setObjectName(QStringLiteral("txtInput"));
        txtInput->setMaxLength(maxLength);
        // Comes after setMaxLength, because cutting a text that is too long drops the selection.
        txtInput->selectAll();
        layout->addWidget(txtInput);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    QLineEdit *txtInput = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------------
// Creation

TServerSentakuBox::TServerSentakuBox(AppContext &ctx, QWidget *parent)
    : TFrameworkDialog(parent)
    , m_ctx(ctx)
    , m_dm(ctx.dm())
    , m_choice(ctx)
{
    setObjectName(QStringLiteral("ServerSentakuBox"));
    m_list = std::make_unique<TDataSentakuListCtl>(m_dm);
    m_list->setSharedListMode(true);
    m_info = std::make_unique<TDataInfomation>(m_dm);
    // The copy works on the list, the folder descriptions and the choice by reference, so those
    // are created before it. applyKeys needs the copy in turn, as it asks whether one is pending.
    m_copy = std::make_unique<TSharedDataCopy>(ctx, *m_list, *m_info, m_choice);
    build();
    grid::stretchWithWindow(*PerfectGrid1, *this);
    applyKeys();
}

TServerSentakuBox::~TServerSentakuBox() = default;

void TServerSentakuBox::build()
{
    setWindowTitle(QStringLiteral("共有データの選択"));
    auto *top = new QVBoxLayout(this);

    // The drive and the buttons above the list.
    auto *drives = new QHBoxLayout;
    drives->addWidget(new QLabel(QStringLiteral("ドライブ:"), this));
    cmbDrive = new QComboBox(this);
    cmbDrive->setObjectName(QStringLiteral("cmbDrive"));
    cmbDrive->setMinimumWidth(280);
    drives->addWidget(cmbDrive);
    // Creates one button, stores it in the member passed by reference and places it in the row, so
    // the order of the calls below is the order on screen.
    auto button = [&](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        drives->addWidget(b);
    };
    button(btnMount, "btnMount", QStringLiteral("共有割当"));
    button(btnListUpdate, "btnListUpdate", QStringLiteral("更新"));
    button(btnDataInfo, "btnDataInfo", QStringLiteral("情報"));
    button(btnSearch, "btnSearch", QStringLiteral("検索"));
    button(btnSearchCancel, "btnSearchCancel", QStringLiteral("検索解除"));
    drives->addStretch();
    top->addLayout(drives);
    cboxAutoUpdate = new QCheckBox(QStringLiteral("データリストを自動更新する"), this);
    cboxAutoUpdate->setObjectName(QStringLiteral("cboxAutoUpdate"));
    top->addWidget(cboxAutoUpdate);

    // The list.
    PerfectGrid1 = new QTableWidget(0, ColumnCount, this);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->verticalHeader()->hide();
    QHeaderView *header = PerfectGrid1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    PerfectGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PerfectGrid1->verticalHeader()->setDefaultSectionSize(20);
    PerfectGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    PerfectGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    PerfectGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PerfectGrid1->setIconSize(QSize(16, 16));
    PerfectGrid1->setMinimumSize(960, 360);
    for (int c = 0; c < ColumnCount; ++c) {
        PerfectGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf16(kColumns[c].header)));
        header->resizeSection(c, kColumns[c].width);
        PerfectGrid1->setColumnHidden(c, kColumns[c].width == 0);
    }
    QPalette pal = PerfectGrid1->palette();
    pal.setColor(QPalette::Base, colorFromBgr(grid::kBaseColour));
    pal.setColor(QPalette::Highlight, colorFromBgr(kCursorColour));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    PerfectGrid1->setPalette(pal);
    // The grid usually has the focus and would take Enter and the arrow keys itself, so
    // eventFilter sees its key presses first.
    PerfectGrid1->installEventFilter(this);
    top->addWidget(PerfectGrid1, 1);

    addHintArea(*top);

    // The function-key row.
    auto *keys = new QHBoxLayout;
    addKeys(*keys, FunctionKeys, framework::kKeyRow, false);
    btnEsc = framework::makeEscButton(this);
    keys->addWidget(btnEsc);
    top->addLayout(keys);

    btnSearchCancel->setEnabled(false);

    connect(FunctionKeys[F2], &QPushButton::clicked, this, &TServerSentakuBox::CopyOrPaste);
    connect(FunctionKeys[F4], &QPushButton::clicked, this, &TServerSentakuBox::AddArea);
    connect(FunctionKeys[F5], &QPushButton::clicked, this, &TServerSentakuBox::DeleteData);
    connect(FunctionKeys[F8], &QPushButton::clicked, this, &TServerSentakuBox::Print);
    connect(FunctionKeys[F12], &QPushButton::clicked, this, &TServerSentakuBox::Selection);
    connect(btnEsc, &QPushButton::clicked, this, &TServerSentakuBox::cancel);
    connect(btnMount, &QPushButton::clicked, this, &TServerSentakuBox::Mount);
    // Only this button asks before rebuilding; the automatic rebuilds and the one after a deletion
    // pass false.
    connect(btnListUpdate, &QPushButton::clicked, this, [this] { ListRebuild(true); });
    connect(btnDataInfo, &QPushButton::clicked, this, &TServerSentakuBox::btnDataInfoClick);
    // activated reports only a choice made by the operator. fillDrives sets the index in code and
    // therefore calls takeDrive itself.
    connect(cmbDrive, &QComboBox::activated, this, [this](int index) {
        takeDrive(index);
        ListLoad();
        if (!m_root.isEmpty() && (cboxAutoUpdate->isChecked() || m_entries.isEmpty()))
            ListRebuild(false);
    });
    // clicked is not emitted by setChecked, so Execute can preset the box without writing the
    // setting back.
    connect(cboxAutoUpdate, &QCheckBox::clicked, this, [this](bool on) { m_dm.settings().SharedListAutoUpdate = on; });
    connect(PerfectGrid1, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Selection(); });
    connect(PerfectGrid1, &QTableWidget::currentCellChanged, this, [this] { applyKeys(); });
    connect(header, &QHeaderView::sectionClicked, this, [this](int c) {
        // Clicks on the other columns are ignored; only those from ColNo to ColVersion sort.
        if (c >= ColNo && c <= ColVersion)
            SortByColumn(c);
    });
    connect(btnSearch, &QPushButton::clicked, this, [this] {
        TDataListKensakuBox box(m_ctx, m_conditions, this);
        if (m_ctx.desktop().runDialog(box) != QDialog::Accepted)
            return;
        m_conditions = box.conditions();
        // List type 1 marks the conditions as those of the shared list, the same value
        // loadConditions asks for.
        m_conditions.ListType = 1;
        m_dm.errors().attempt([&] { TDataListKensaku(m_dm.Def).UpdateRecord(m_conditions); });
        m_searchActive = true;
        ListLoad();
        btnSearchCancel->setEnabled(true);
    });
    connect(btnSearchCancel, &QPushButton::clicked, this, [this] {
        // Clearing the filter keeps the sort, and only the conditions in memory change at this
        // point.
        m_conditions.clearFilter();
        m_searchActive = false;
        ListLoad();
        btnSearchCancel->setEnabled(false);
    });
    // Comes last, so that no focus change is followed before the controls and the hint memo exist.
    followFocus();
}

// ---------------------------------------------------------------------------------
// Running

void TServerSentakuBox::setDrive(const QString &letter)
{
    // Reduces "z:" or "Z:\" to "Z", the form in which fillDrives keeps its letters. An empty
    // letter matches none and leads to the first drive.
    m_wantedLetter = letter.left(1).toUpper();
}

int TServerSentakuBox::Execute()
{
    // The dialog can be run again, so results, a leftover copy and the closing flag of the last
    // run are reset first. With m_closing still set, done would return at once and the window
    // could not close.
    m_selectedSharedFolder.clear();
    m_selectedSharedName.clear();
    m_copy->Abandon();
    m_closing = false;
    loadConditions();
    fillDrives();
    cboxAutoUpdate->setChecked(m_dm.settings().SharedListAutoUpdate);
    ListLoad();
    // An empty list is rebuilt even without automatic update, since the folder may hold data sets
    // that were never listed.
    if (!m_root.isEmpty() && (cboxAutoUpdate->isChecked() || m_entries.isEmpty()))
        ListRebuild(false);
    const int result = m_ctx.desktop().runDialog(*this);
    // A dialog answered without being shown still goes through its close.
    if (!m_closing)
        done(result);
    // Callers get 1 for a chosen data set and 2 for anything else.
    return result == QDialog::Accepted ? 1 : 2;
}

void TServerSentakuBox::loadConditions()
{
    TDataKensakuRec saved;
    // Operator and list type are filled in before the read, as they say which saved conditions are
    // wanted. If the read finds nothing, the record's own defaults apply.
    saved.OpCode = m_dm.settings().OperatorCode;
    saved.ListType = 1;
    m_dm.errors().attempt([&] { TDataListKensaku(m_dm.Def).SelectRecord(saved); });
    // Without a sort of its own the shared list follows its folders.
    if (saved.SortCol == SortColNo && saved.SortType == 0)
        saved.SortCol = SortColFolder;
    m_conditions = saved;
    m_searchActive = m_conditions.JyokenUse != 0;
    btnSearchCancel->setEnabled(m_searchActive);
}

void TServerSentakuBox::fillDrives()
{
    const TSystemDef &def = m_dm.settings();
    cmbDrive->clear();
    m_driveLetters.clear();
    QStringList roots;
    QStringList letters;
    // Each key of DRIVES counts by its first letter, so "z" and "Z:" are one drive. A letter is
    // offered only if its directory contains the share folder.
    for (const QString &key : platform::ProfileFile(def.LocalSettingsPath).keyNames(u"DRIVES"))
        letters << key.left(1).toUpper();
    letters.removeDuplicates();
    letters.sort();
    for (const QString &letter : std::as_const(letters)) {
        const QString directory = platform::driveDirectory(def.LocalSettingsPath, letter);
        const QString root = platform::joinPath(directory, def.ShareDir);
        if (!QFileInfo(root).isDir())
            continue;
        // m_driveLetters grows together with the combo box, so one index addresses both; takeDrive
        // depends on that.
        m_driveLetters << letter;
        roots << withoutTrailingSlash(root);
        cmbDrive->addItem(QStringLiteral("%1: %2").arg(letter, directory), withoutTrailingSlash(root));
    }
    // The message takes the place of the drives, while the empty m_root records that there is
    // none. ListLoad then shows no rows, ListRebuild returns and F4 is off.
    if (m_driveLetters.isEmpty()) {
        cmbDrive->addItem(QStringLiteral("[%1]が見つかりません").arg(def.ShareDir));
        m_letter.clear();
        m_root.clear();
        return;
    }
    // indexOf gives -1 for a letter that is gone, and max turns that into the first drive. With
    // "S" and "Z" found, wanting "Z" gives 1 and wanting "Q" gives 0.
    const int wanted = std::max<int>(int(m_driveLetters.indexOf(m_wantedLetter)), 0);
    cmbDrive->setCurrentIndex(wanted);
    takeDrive(wanted);
}

void TServerSentakuBox::takeDrive(int index)
{
    // Also catches the message entry of an empty drive list: its index is 0, but there are no
    // letters.
    if (index < 0 || index >= m_driveLetters.size())
        return;
    m_letter = m_driveLetters[index];
    m_root = cmbDrive->itemData(index).toString();
    // Remembered so that the next Execute opens on the same drive, if it still exists.
    m_wantedLetter = m_letter;
}

void TServerSentakuBox::Mount()
{
    // Linux has no dialog that maps a network drive: the call fails, and the operator
    // mounts the share with the system's own means (and names it in DRIVES).
    m_ctx.desktop().showMessage(
        MessageKind::Information,
        QStringLiteral("ネットワークドライブの割り当てAPIの呼び出しに失敗しました。\rOSの機能からネットワークドライブの割り当てを行って下さい。"));
}

// ---------------------------------------------------------------------------------
// The list

void TServerSentakuBox::ListLoad()
{
    // Replaces every record, so pointers from entryOfRow or recOfRow taken before this call are no
    // longer valid.
    m_entries.clear();
    m_shown.clear();
    // Removing rows can change the current cell and so run applyKeys. m_entries is already empty,
    // and entryOfRow then answers null instead of an old record.
    PerfectGrid1->setRowCount(0);
    if (!m_root.isEmpty()) {
        // The first argument is 0 for reading the stored list here and 1 in ListRebuild.
        m_dm.errors().attempt(
            [&] { m_list->ServerExecute(0, m_root, SortKindOfColumn(m_conditions.SortCol), m_conditions.SortType == 1); });
        m_entries = m_list->rows();
        // m_shown keeps positions in m_entries, not copies, so a filter hides entries without
        // renumbering them. If only entries 0 and 3 pass, it holds 0 and 3.
        for (int i = 0; i < int(m_entries.size()); ++i) {
            if (PassesFilter(m_entries[i].Data, m_conditions))
                m_shown.push_back(i);
        }
    }
    fillGrid();
    applyKeys();
    applyGridHint();
}

void TServerSentakuBox::fillGrid()
{
    // Rows are inserted from 0 without removing old ones, so callers must empty the grid first.
    const int sortColumn = grid::columnOfSortCol(m_conditions.SortCol);
    for (int c = 0; c < ColumnCount; ++c) {
        QString text = QString::fromUtf16(kColumns[c].header);
        // The arrow marks the sorted column: down for sort type 1, up otherwise. Headers are
        // rewritten each time, which removes the old arrow.
        if (c == sortColumn)
            text += m_conditions.SortType == 1 ? QStringLiteral("▼") : QStringLiteral("▲");
        PerfectGrid1->horizontalHeaderItem(c)->setText(text);
    }
    int gridRow = 0;
    for (int index : m_shown) {
        const TDataSentakuRec &entry = m_entries[index];
        // Children appear only beneath their parent. Entry 3 with two children gives three rows
        // whose hidden index and child cells hold 3/0, 3/1 and 3/2.
        if (entry.Data.isChild())
            continue;
        PerfectGrid1->insertRow(gridRow);
        drawRow(gridRow++, entry.Data, index, 0);
        for (int c = 0; c < int(entry.Children.size()); ++c) {
            PerfectGrid1->insertRow(gridRow);
            drawRow(gridRow++, entry.Children[c], index, c + 1);
        }
    }
    // Selecting the first row also runs applyKeys through the cell change, so the keys fit the new
    // list.
    if (PerfectGrid1->rowCount() > 0)
        PerfectGrid1->setCurrentCell(0, ColCode);
}

void TServerSentakuBox::drawRow(int gridRow, const TDataListRec &rec, int index, int child)
{
    auto set = [&](int column, const QString &text) { PerfectGrid1->setItem(gridRow, column, new QTableWidgetItem(text)); };
    grid::drawSharedCells(*PerfectGrid1, gridRow, rec, child != 0, m_dm.settings().DataRootFolder);
    // Looks into the folder itself for every row drawn. The answer is kept in a hidden cell, which
    // keyState reads without going back to the disk.
    const int state = SharedState(rec.PasName);
    set(ColShared, QString());
    PerfectGrid1->item(gridRow, ColShared)->setTextAlignment(Qt::AlignCenter);
    if (state == ShareStatusFetched)
        PerfectGrid1->item(gridRow, ColShared)->setIcon(grid::picture(grid::PictureShared));
    set(ColShareState, QString::number(state));
    const QString version = QStringLiteral("%1.%2.%3").arg(rec.VerMajor).arg(rec.VerMinor1).arg(rec.VerMinor2);
    set(ColVersionNumber, version);
    // The blocked flag feeds both the hidden cell and the row's painting.
    const bool blocked = steps::DataSetChoice::UpdateBlocked(rec);
    set(ColUpdateBlocked, blocked ? QStringLiteral("1") : QStringLiteral("0"));
    set(ColGassan, QString::number(rec.Gassan));
    set(ColIndex, QString::number(index));
    set(ColChild, QString::number(child));
    set(ColBroken, QString::number(rec.DataStatus));
    grid::paintRow(*PerfectGrid1, gridRow, kAlternateColour, rec.DataStatus == 1, blocked);
}

TDataSentakuRec *TServerSentakuBox::entryOfRow(int gridRow)
{
    if (gridRow < 0 || gridRow >= PerfectGrid1->rowCount())
        return nullptr;
    const QTableWidgetItem *indexItem = PerfectGrid1->item(gridRow, ColIndex);
    // A row whose cells are not filled yet has no index cell; -1 makes the lookup answer null.
    const int index = indexItem ? indexItem->text().toInt() : -1;
    return index >= 0 && index < int(m_entries.size()) ? &m_entries[index] : nullptr;
}

TDataListRec *TServerSentakuBox::recOfRow(int gridRow)
{
    TDataSentakuRec *entry = entryOfRow(gridRow);
    if (!entry)
        return nullptr;
    // 0 stands for the entry itself and n for its n-th child, so 2 leads to Children[1].
    const int child = PerfectGrid1->item(gridRow, ColChild)->text().toInt();
    if (child == 0)
        return &entry->Data;
    return child <= int(entry->Children.size()) ? &entry->Children[child - 1] : nullptr;
}

int TServerSentakuBox::shareStateOfRow(int gridRow) const
{
    const QTableWidgetItem *item = PerfectGrid1->item(gridRow, ColShareState);
    // A missing cell counts as shared and at rest, the same answer SharedState gives for a folder
    // nobody has marked.
    return item ? item->text().toInt() : ShareStatusShared;
}

void TServerSentakuBox::selectRowOfFolder(const QString &folder)
{
    for (int r = 0; r < PerfectGrid1->rowCount(); ++r) {
        const TDataListRec *rec = recOfRow(r);
        // Both paths lose their trailing slash, so the stored spelling does not matter. If no row
        // matches, for example because a filter hides it, the current row stays.
        if (rec && withoutTrailingSlash(rec->PasName) == withoutTrailingSlash(folder)) {
            PerfectGrid1->setCurrentCell(r, ColCode);
            PerfectGrid1->scrollToItem(PerfectGrid1->item(r, ColCode));
            return;
        }
    }
}

void TServerSentakuBox::SortByColumn(int column)
{
    const int sortCol = grid::sortColOfColumn(column);
    // A second click on the same column reverses the order, and a new column starts with type 0.
    // Three clicks on one new column give 0, 1, 0.
    if (sortCol == m_conditions.SortCol) {
        m_conditions.SortType = m_conditions.SortType == 1 ? 0 : 1;
    } else {
        m_conditions.SortCol = sortCol;
        m_conditions.SortType = 0;
    }
    m_dm.errors().attempt([&] { TDataListKensaku(m_dm.Def).UpdateRecordSortField(m_conditions); });
    ListLoad();
}

void TServerSentakuBox::ListRebuild(bool ask)
{
    // Without a drive there is no folder to read.
    if (m_root.isEmpty())
        return;
    platform::DesktopServices &desktop = m_ctx.desktop();
    // The question also warns that an active search will be lifted, because the rebuild drops the
    // filter below.
    if (ask) {
        const QString text = QStringLiteral("データリストの更新をおこないます。")
            + (m_searchActive ? QStringLiteral("検索実行中のため検索は解除されます。") : QString()) + QStringLiteral("\rよろしいですか？");
        if (desktop.showMessage(MessageKind::Confirmation, text, MessageButtons::YesNo, MessageResult::Yes) != MessageResult::Yes)
            return;
    }
    {
        // The block around the progress window closes it before the list is loaded and shown
        // again.
        const auto progress = desktop.beginProgress(QStringLiteral("更新中"), QStringLiteral("データリストの更新中…"), true);
        // The filter goes first, so that the reload at the end shows all the folders found; the
        // sort is kept.
        if (m_searchActive) {
            m_conditions.clearFilter();
            m_searchActive = false;
            btnSearchCancel->setEnabled(false);
        }
        m_dm.errors().attempt(
            [&] { m_list->ServerExecute(1, m_root, SortKindOfColumn(m_conditions.SortCol), m_conditions.SortType == 1); });
        // The rows are a working copy: changes are stored through the Update calls and reach the
        // screen only when ListLoad reads the list again.
        TDataSentakuRecArray rows = m_list->rows();
        // Each folder describes itself; a folder without a description stays an empty area.
        auto describe = [&](TDataListRec &rec) {
            TDataInfomationRec info;
            if (m_info->ReadDataInfo(rec.PasName, info) == 1) {
                m_list->InfoToRecord(info, rec);
                // A folder that reports itself broken gets data status 1, which keyState uses to
                // refuse F12 and the start of a copy.
                if (info.Status == DataStatusBroken)
                    rec.DataStatus = 1;
            }
            // A folder without a name of its own is listed under the empty slot's name.
            if (rec.EntText.isEmpty())
                rec.EntText = kEmptySlotName;
            rec.DispName = rec.EntText;
        };
        for (TDataSentakuRec &row : rows) {
            // Cancelling takes effect between entries, so a parent is never left with only some of
            // its children updated. Entries already stored stay stored, and the list is still
            // reloaded.
            if (progress->cancelled())
                break;
            describe(row.Data);
            m_dm.errors().attempt([&] { m_list->UpdateServerDataListRecord(row.Data, true); });
            for (int c = 0; c < int(row.Children.size()); ++c) {
                TDataListRec &child = row.Children[c];
                // Children are numbered from 1 within their parent, whatever number they came
                // with.
                child.RowNo = c + 1;
                child.Gassan = GassanChild;
                describe(child);
                m_dm.errors().attempt([&] { m_list->UpdateServerDataListChildRecord(child, true); });
            }
            progress->advance(1);
        }
    }
    ListLoad();
}

// ---------------------------------------------------------------------------------
// Keys and hints

TServerSentakuBox::KeyState TServerSentakuBox::keyState()
{
    // Works out from the current row, the drive and the pending copy what each key may do. With no
    // row selected rec is null, and every key that needs a row is off.
    const int row = PerfectGrid1->currentRow();
    const TDataListRec *rec = recOfRow(row);
    const bool child = rec && rec->isChild();
    const bool withData = rec && !grid::isEmptySlot(*rec);
    // Taken from the hidden cell, so it is as old as the last drawing of the row. Selection checks
    // the folder again for this reason.
    const bool fetchedElsewhere = rec && shareStateOfRow(row) == ShareStatusFetched;
    const bool broken = rec && rec->DataStatus == 1;

    KeyState keys;
    keys.child = child;
    // F2 has two meanings: starting a copy needs a row with data, while pasting also accepts an
    // empty slot. Child rows can be neither source nor destination.
    keys.f2 = rec && !child && (withData || m_copy->pending());
    // A data set fetched by someone may be copied but not overwritten.
    if (fetchedElsewhere && m_copy->pending())
        keys.f2 = false;
    // The reverse of the rule above: a broken data set cannot be a source, yet it may be pasted
    // over.
    if (broken && !m_copy->pending())
        keys.f2 = false;
    // Adding an area depends on the drive alone, not on the row.
    keys.f4 = !m_root.isEmpty();
    keys.f5 = rec && !child && withData && !fetchedElsewhere;
    // An empty slot may be chosen too. Data fetched elsewhere is not ruled out here; SelectShared
    // receives the share state and decides.
    keys.f12 = rec && !child && !broken;
    return keys;
}

void TServerSentakuBox::applyKeys()
{
    const KeyState keys = keyState();

    // Changes only the caption. The buttons remain clickable, so each handler checks keyState
    // itself; F12 alone is also disabled, on child rows.
    auto caption = [&](Key key, bool shown, const QString &text) {
        static const char *const bare[KeyCount] = {"F1:", "F2:", "F3:", "F4:", "F5:", "F6:", "F7:", "F8:", "F12:"};
        FunctionKeys[size_t(key)]->setText(shown ? text : QString::fromLatin1(bare[key]));
    };
    // The program carries no help files: F1 stays bare, as F3, F6 and F7 always are.
    caption(F1, false, QString());
    caption(F2, keys.f2, m_copy->pending() ? QStringLiteral("F2:貼り付け") : QStringLiteral("F2:コピー"));
    caption(F3, false, QString());
    caption(F4, keys.f4, QStringLiteral("F4:領域追加"));
    caption(F5, keys.f5, QStringLiteral("F5:ﾃﾞｰﾀ削除"));
    caption(F6, false, QString());
    caption(F7, false, QString());
    caption(F8, true, QStringLiteral("F8:印刷"));
    caption(F12, keys.f12, QStringLiteral("F12:選択"));
    FunctionKeys[F12]->setEnabled(!keys.child);
}

void TServerSentakuBox::applyGridHint()
{
    // The cases are tried in order of weight: a pending copy wins over a missing drive, and that
    // over an empty list.
    QString hint = kGridHint;
    if (m_copy->pending())
        hint = kGridHintPasting;
    else if (m_root.isEmpty())
        hint = kGridHintNoDrive;
    else if (PerfectGrid1->rowCount() == 0)
        hint = kGridHintNoRows;
    PerfectGrid1->setProperty("hint", hint);
    // The memo is rewritten only while the grid, or nothing, has the focus. Otherwise it would
    // replace the hint of the control the operator is on.
    QWidget *focused = focusWidget();
    if (!focused || focused == PerfectGrid1)
        hintArea()->setPlainText(framework::longHint(hint));
}


void TServerSentakuBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F2: CopyOrPaste(); return;
    case Qt::Key_F4: AddArea(); return;
    case Qt::Key_F5: DeleteData(); return;
    case Qt::Key_F8: Print(); return;
    case Qt::Key_F12: Selection(); return;
    case Qt::Key_Escape: cancel(); return;
    // Function keys without a task are swallowed here and do not reach QDialog.
    case Qt::Key_F1:
    case Qt::Key_F3:
    case Qt::Key_F6:
    case Qt::Key_F7: return;
    default: QDialog::keyPressEvent(event);
    }
}

bool TServerSentakuBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != PerfectGrid1 || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    // Enter selects the row here, before the table can use the key for itself.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Selection();
        return true;
    case Qt::Key_Escape:
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F12:
        // Hands the key straight to the dialog's handler, so function keys and Escape act the same
        // wherever the focus is. Returning true keeps the table from handling it again.
        keyPressEvent(key);
        return true;
    default:
        return grid::moveCursorByKey(*PerfectGrid1, *key, ColCode);
    }
}

// ---------------------------------------------------------------------------------
// Selection and closing

void TServerSentakuBox::Selection()
{
    const int row = PerfectGrid1->currentRow();
    const TDataListRec *rec = recOfRow(row);
    TDataSentakuRec *entry = entryOfRow(row);
    // Double click, Enter and F12 all end here, so the key rules are checked at this point and not
    // in each caller.
    if (!rec || !entry || rec->isChild() || !keyState().f12)
        return;
    // Both values are copied before SelectShared receives the entry, so the result is what the row
    // held when it was chosen.
    const QString folder = entry->Data.PasName;
    const QString name = entry->Data.EntText;
    // The share state is read from the folder again, because another operator may have taken the
    // data set since the row was drawn. Any other answer than Chosen keeps the dialog open.
    if (m_choice.SelectShared(*entry, SharedState(folder)) != steps::SharedChoice::Chosen)
        return;
    m_selectedSharedFolder = folder;
    m_selectedSharedName = name;
    done(QDialog::Accepted);
}

void TServerSentakuBox::cancel()
{
    // With a copy pending, the first Escape only ends the copy; the next one closes the dialog.
    if (m_copy->pending()) {
        abandonCopy();
        return;
    }
    done(QDialog::Rejected);
}

void TServerSentakuBox::done(int result)
{
    // Execute, closeEvent and the buttons can all lead here. The flag makes the saving below run
    // once per Execute.
    if (m_closing)
        return;
    m_closing = true;
    // A pending copy is given up on every way out, including a successful selection.
    abandonCopy();
    m_dm.errors().attempt([&] { TDataListKensaku(m_dm.Def).UpdateRecordSortField(m_conditions); });
    m_dm.settings().SharedListAutoUpdate = cboxAutoUpdate->isChecked();
    QDialog::done(result);
}

void TServerSentakuBox::closeEvent(QCloseEvent *event)
{
    // Closing by the window frame takes the same path as Escape without a copy, so the sort and
    // the automatic update setting are saved here too.
    if (!m_closing)
        done(QDialog::Rejected);
    event->accept();
}

void TServerSentakuBox::Print()
{
    platform::DesktopServices &desktop = m_ctx.desktop();
    // An empty list gets its own message.
    if (PerfectGrid1->rowCount() == 0) {
        desktop.showMessage(MessageKind::Information, QStringLiteral("共有データリストが表示されていません。"));
        return;
    }
    // Printing the data lists is not part of this program (the data selection's F8 is
    // bare as well): say so rather than do nothing.
    desktop.showMessage(MessageKind::Information,
                        QStringLiteral("「共有データリストの印刷」の機能は、このプログラムには含まれていません。"));
}

// ---------------------------------------------------------------------------------
// The shared side of a row

int TServerSentakuBox::SharedState(const QString &folder)
{
    // A folder nobody has marked is at rest; reading a description of a folder without
    // one would write it first.
    if (folder.trimmed().isEmpty() || !QFileInfo::exists(m_info->InfoFilePath(folder)))
        return ShareStatusShared;
    TDataInfomationRec info;
    m_info->ReadDataInfo(folder, info);
    return info.ShareStatus;
}

bool TServerSentakuBox::SetSharedState(const QString &folder, int state)
{
    return m_info->SetShareStatusIfChanged(folder, state);
}

bool TServerSentakuBox::UpdateSharedRow(const TDataListRec &row)
{
    // Stays false unless the update itself reports success.
    bool stored = false;
    m_dm.errors().attempt([&] {
        stored = row.isChild() ? m_list->UpdateServerDataListChildRecord(row, true) : m_list->UpdateServerDataListRecord(row, true);
    });
    // A stored row whose folder is missing still counts as success, since there is no description
    // to bring up to date.
    if (!stored || !QFileInfo(row.PasName).isDir())
        return stored;
    try {
        // Name and update lock are written to the folder's description as well. ListRebuild
        // refills the rows from those descriptions, so the two places should agree.
        m_info->WriteIniValue(row.PasName, QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), row.EntText, false);
        m_info->WriteIniValue(row.PasName, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), QString::number(row.UpdateLock),
                              false);
    } catch (const std::exception &e) {
        m_ctx.desktop().showMessage(MessageKind::Error, DbErrorUserText(e));
        // The list row has already been stored by now; false means only that the folder's
        // description did not follow.
        return false;
    }
    return true;
}

void TServerSentakuBox::btnDataInfoClick()
{
    const int gridRow = PerfectGrid1->currentRow();
    // Points into m_entries. The method redraws with fillGrid and not ListLoad, which would
    // replace the records and leave this pointer dangling.
    TDataListRec *rec = recOfRow(gridRow);
    if (!rec)
        return;
    const QString folder = rec->PasName;
    // On the shared side the data set is only looked at; a rebuild works on a copy.
    TDataSyosaiInput input;
    input.Source = 1;
    input.Row = *rec;
    input.Folder = folder;
    input.UpdateLock = rec->UpdateLock;
    input.ListName = rec->EntText;
    input.ReadOnly = true;
    TDataSyosaiInfoBox box(m_ctx, input, this);
    const bool accepted = box.Execute() == QDialog::Accepted;
    if (accepted) {
        // Clearing the status frees the data set in two places, the list record and the folder's
        // own description. An error in the folder is shown, and the record is still updated.
        if (box.StatusClear()) {
            rec->DataLock = 0;
            try {
                m_info->SetStatus(folder, DataStatusFree);
            } catch (const std::exception &e) {
                m_ctx.desktop().showMessage(MessageKind::Error, DbErrorUserText(e));
            }
        }
        m_dm.errors().attempt([&] {
            rec->isChild() ? m_list->UpdateServerDataListChildRecord(*rec, true) : m_list->UpdateServerDataListRecord(*rec, true);
        });
        if (box.StatusClear()) {
            // keyState reads the share state from this hidden cell, so the cell has to change
            // along with the icon before applyKeys runs below.
            PerfectGrid1->item(gridRow, ColShareState)->setText(QStringLiteral("0"));
            PerfectGrid1->item(gridRow, ColShared)->setIcon(grid::picture(grid::PictureBlank));
        }
    }
    // Checked apart from the box's result, because a rebuild has already taken place even if the
    // box was then cancelled.
    if (box.Rebuilt()) {
        try {
            m_info->SetStatus(folder, DataStatusFree);
        } catch (const std::exception &e) {
            m_ctx.desktop().showMessage(MessageKind::Error, DbErrorUserText(e));
        }
        rec->DataStatus = 0;
        m_dm.errors().attempt([&] {
            rec->isChild() ? m_list->UpdateServerDataListChildRecord(*rec, true) : m_list->UpdateServerDataListRecord(*rec, true);
        });
        // fillGrid expects an empty grid and selects the first row, so the operator's row is
        // looked up again by its folder.
        PerfectGrid1->setRowCount(0);
        fillGrid();
        selectRowOfFolder(folder);
    }
    applyKeys();
}

// ---------------------------------------------------------------------------------
// Areas, deletion, copy

void TServerSentakuBox::AddArea()
{
    if (!keyState().f4)
        return;
    platform::DesktopServices &desktop = m_ctx.desktop();
    // Counts all entries of the drive, including those a filter hides.
    if (m_entries.size() >= MaxAreas) {
        desktop.showMessage(MessageKind::Information, QStringLiteral("これ以上の領域追加は行えません。(最大%1件)").arg(MaxAreas));
        return;
    }
    // Offers the folder name suggested by the list and limits the input to 10 characters.
    InputBox box(QStringLiteral("データの領域追加"), QStringLiteral("新しく作成するフォルダ名を入力して下さい。"),
                 m_list->NextServerFolderName(m_root, 1), 10, this);
    if (desktop.runDialog(box) != QDialog::Accepted)
        return;
    // " Data05 " becomes "data05". Input of nothing but spaces ends the action without a message.
    const QString name = box.txtInput->text().toLower().trimmed();
    if (name.isEmpty())
        return;
    const QString folder = m_root + u'/' + name;
    // The name is one folder of the shared folder, nothing above or below it.
    const bool plainName = !name.contains(u'/') && !name.contains(u'\\') && name != QStringLiteral(".")
        && name != QStringLiteral("..");
    // The existence check is made only for a plain name, so a name such as "../x" gets the general
    // failure message below.
    if (plainName && QFileInfo::exists(folder)) {
        desktop.showMessage(MessageKind::Warning, QStringLiteral("\"%1\"は既に存在します。").arg(folder));
        return;
    }
    // mkdir creates a single level and fails if the parent folder is missing. No list record has
    // been written yet, so a failure leaves nothing to undo.
    if (!plainName || !QDir().mkdir(folder)) {
        desktop.showMessage(MessageKind::Warning, QStringLiteral("\"%1\"の作成に失敗しました。").arg(folder));
        return;
    }
    TDataListRec rec;
    // Registers the new folder at once as an empty area, so it appears in the list without a
    // rebuild.
    m_list->ClearRecord(rec, folder);
    rec.NetDrive = 1;
    rec.Nendo = 0;
    rec.EntText = kNewSlotName;
    rec.DispName = kNewSlotName;
    m_dm.errors().attempt([&] { m_list->UpdateServerDataListRecord(rec, true); });
    ListLoad();
    // Comes after ListLoad, which puts the cursor on the first row. With a filter active the new
    // area may not be shown, and the cursor then stays there.
    selectRowOfFolder(folder);
}

// ---------------------------------------------------------------------------------
// Copy and deletion (TSharedDataCopy does the work; the list shows what it ended with)

bool TServerSentakuBox::copyPending() const
{
    return m_copy->pending();
}

void TServerSentakuBox::CopyOrPaste()
{
    // F2 and its button share this method, and the pending copy decides whether it marks a source
    // or pastes.
    if (!keyState().f2)
        return;
    const int row = PerfectGrid1->currentRow();
    TDataSentakuRec *entry = entryOfRow(row);
    const TDataListRec *rec = recOfRow(row);
    if (!entry || !rec || rec->isChild())
        return;
    if (!m_copy->pending()) {
        // If Begin declines, nothing is pending and the captions stay as they are.
        if (m_copy->Begin(*entry)) {
            applyKeys();
            applyGridHint();
        }
        return;
    }
    // Pressing F2 again on the source row takes the copy back instead of pasting a data set onto
    // itself.
    if (entry->Data.PasName == m_copy->source()) {
        abandonCopy();
        return;
    }
    paste(row);
}

void TServerSentakuBox::abandonCopy()
{
    // False means that no copy was pending, so captions and hint are already right; done relies on
    // this when it calls here on each close.
    if (!m_copy->Abandon())
        return;
    applyKeys();
    applyGridHint();
}

void TServerSentakuBox::paste(int gridRow)
{
    // Taken by value, because ListLoad below replaces the records. CopyOrPaste has already made
    // sure that the row leads to an entry.
    const TDataSentakuRec destination = *entryOfRow(gridRow);
    const QString target = destination.Data.PasName;
    const TSharedDataCopy::Paste pasted = m_copy->PasteOnto(destination);
    // A refused paste changes no rows, so only the captions and the hint are brought in line with
    // the copy's state.
    if (pasted == TSharedDataCopy::Paste::Refused) {
        applyKeys();
        applyGridHint();
        return;
    }
    // The pasted data changes the destination's record, so the list is read again and the cursor
    // returns to that folder. The remaining outcome leaves the list as it is.
    if (pasted == TSharedDataCopy::Paste::Pasted) {
        ListLoad();
        selectRowOfFolder(target);
    } else {
        applyKeys();
        applyGridHint();
    }
    // Brings this window back to the front once the paste has ended.
    raise();
    activateWindow();
}

void TServerSentakuBox::DeleteData()
{
    if (!keyState().f5)
        return;
    const int row = PerfectGrid1->currentRow();
    const TDataListRec *rec = recOfRow(row);
    if (!rec || rec->isChild())
        return;
    // A copy, so the record does not depend on m_entries while the deletion runs.
    const TDataListRec victim = *rec;
    // After a deletion the folders themselves are read again, not just the stored list. This
    // rebuild asks nothing, but like any other it lifts an active search.
    if (m_copy->Delete(victim))
        ListRebuild(false);
}
