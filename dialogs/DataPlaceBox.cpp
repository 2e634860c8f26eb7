#include "dialogs/DataPlaceBox.h"
#include "context/AppContext.h"

#include "config/SystemDef.h"
#include "datastore/DataModule.h"
#include "dialogs/FrameworkDialog.h"
#include "platform/DesktopServices.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

constexpr int kNameLength = 20;

struct ColumnSpec {
    const char16_t *header;
    int width;
    Qt::Alignment align;
};
// Indexed by Column, so the entries must stay in the order of that enum.
const ColumnSpec kColumns[TDataPlaceBox::ColumnCount] = {
    {u"No", 40, Qt::AlignRight},
    {u"名称", 230, Qt::AlignLeft},
    {u"フォルダパス", 230, Qt::AlignLeft},
};

// Both caption tables are indexed by Key. The bare text is also a state: NewPlace, RenamePlace and
// DeletePlace compare the button with kBare and do nothing when they match, so the two texts of a
// key must differ.
const char16_t *const kCaptions[TDataPlaceBox::KeyCount] = {u"F2:新規作成", u"F3:名称変更", u"F5:削除"};
const char *const kBare[TDataPlaceBox::KeyCount] = {"F2:", "F3:", "F5:"};

// The grid's hint names the standard place as the accounting product's operators know
// it: the product's data folder on the server's drive.
QString gridHint(const TSystemDef &def)
{
    // Editions 1 and 2 name the configured server folder in upper case; other values get the fixed
    // folder text.
    const QString folder = def.EditionFlag == 1 || def.EditionFlag == 2 ? def.ServerDir.toUpper()
                                                                        : QStringLiteral("\\REZUDORIVOR\\DATA");
    return QStringLiteral("データ管理フォルダの情報を管理します。|[F2]で新規作成、[F3]で名称変更、[F5]で削除します。（例外：")
        + u'"' + QStringLiteral("ﾄﾞﾗｲﾌﾞ:") + folder + u'"'
        + QStringLiteral("行の削除は禁止）\r\n[上へ][下へ]でリストの並べ替えが行えます。");
}

} // namespace

// ---------------------------------------------------------------------------------
// The name input box

TDataPlaceNameBox::TDataPlaceNameBox(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DataPlaceNameBox"));
    auto *top = new QVBoxLayout(this);
    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    top->addWidget(lblPrompt);
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setMaxLength(kNameLength);
    top->addWidget(txtName);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

// One box serves both the new name and the renaming, so all of its texts are set again before a
// run. The start text is selected, so typing replaces it.
void TDataPlaceNameBox::prepare(const QString &caption, const QString &prompt, const QString &hint, const QString &text)
{
    setWindowTitle(caption);
    lblPrompt->setText(prompt);
    txtName->setProperty("hint", hint);
    txtName->setToolTip(hint);
    txtName->setText(text);
    txtName->selectAll();
    txtName->setFocus();
}

QString TDataPlaceNameBox::name() const
{
    return txtName->text();
}

// ---------------------------------------------------------------------------------
// Creation

TDataPlaceBox::TDataPlaceBox(AppContext &ctx, QWidget *parent)
    : TFrameworkDialog(parent)
    , m_ctx(ctx)
    , m_dm(ctx.dm())
    , m_places(m_dm)
{
    setObjectName(QStringLiteral("DataPlaceBox"));
    build();
}

TDataPlaceBox::~TDataPlaceBox() = default;

void TDataPlaceBox::build()
{
    setWindowTitle(QStringLiteral("データの場所の設定"));
    auto *top = new QVBoxLayout(this);

    auto *middle = new QHBoxLayout;
    PerfectGrid1 = new QTableWidget(0, ColumnCount, this);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    QHeaderView *header = PerfectGrid1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < ColumnCount; ++c) {
        PerfectGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf16(kColumns[c].header)));
        header->resizeSection(c, kColumns[c].width);
    }
    // The row header holds each row's REC; the operator sees the position in "No".
    PerfectGrid1->verticalHeader()->hide();
    PerfectGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PerfectGrid1->verticalHeader()->setDefaultSectionSize(20);
    PerfectGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    PerfectGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    PerfectGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control, as in the accounting product's grids.
    PerfectGrid1->setTabKeyNavigation(false);
    // A folder path too long for its column shows its end, where the places differ (on
    // one line: a wrapped text is cut at its end).
    PerfectGrid1->setWordWrap(false);
    PerfectGrid1->setTextElideMode(Qt::ElideLeft);
    PerfectGrid1->setMinimumSize(40 + 230 + 230 + 24, 320);
    PerfectGrid1->setProperty("hint", gridHint(m_dm.settings()));
    middle->addWidget(PerfectGrid1, 1);

    auto *moves = new QVBoxLayout;
    btnUp = new QPushButton(QStringLiteral("上へ"), this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnDown = new QPushButton(QStringLiteral("下へ"), this);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    for (QPushButton *b : {btnUp, btnDown}) {
        // The cursor stays in the grid while rows are moved.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        moves->addWidget(b);
    }
    moves->addStretch();
    middle->addLayout(moves);
    top->addLayout(middle, 1);

    addHintArea(*top);

    auto *keys = new QHBoxLayout;
    addKeys(*keys, FunctionKeys, std::array<const char *, KeyCount>{"F2", "F3", "F5"}, true);
    for (QPushButton *b : FunctionKeys)
        b->setAutoDefault(false);
    keys->addStretch();
    btnOK = new QPushButton(QStringLiteral("閉じる"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    btnOK->setProperty("hint", QStringLiteral("内容を保存して画面を閉じます。|内容を保存して画面を閉じます。"));
    keys->addWidget(btnOK);
    top->addLayout(keys);

    InputBox = new TDataPlaceNameBox(this);

    connect(FunctionKeys[F2], &QPushButton::clicked, this, &TDataPlaceBox::NewPlace);
    connect(FunctionKeys[F3], &QPushButton::clicked, this, &TDataPlaceBox::RenamePlace);
    connect(FunctionKeys[F5], &QPushButton::clicked, this, &TDataPlaceBox::DeletePlace);
    connect(btnUp, &QPushButton::clicked, this, &TDataPlaceBox::MoveUp);
    connect(btnDown, &QPushButton::clicked, this, &TDataPlaceBox::MoveDown);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(PerfectGrid1, &QTableWidget::currentCellChanged, this, [this] { applyKeyCaptions(); });
    followFocus();
    applyKeyCaptions();
}

// ---------------------------------------------------------------------------------
// Running and the place list of the data selection

int TDataPlaceBox::Execute()
{
    if (!m_dm.errors().attempt([&] { m_places.Load(false); }))
        return QDialog::Rejected;
    fillGrid(m_dm.settings().CurrentDataPlace);
    PerfectGrid1->setFocus();
    showHintOf(PerfectGrid1);
    return m_ctx.desktop().runDialog(*this);
}

QString TDataPlaceBox::PlaceNames()
{
    m_dm.errors().attempt([&] { m_places.Load(true); });
    QString names;
    for (const TDataPlaceRec &place : m_places.rows())
        names += place.Name + u'\r';
    return names;
}

int TDataPlaceBox::PlaceRecAt(int index) const
{
    const auto &rows = m_places.rows();
    return index >= 0 && index < int(rows.size()) ? rows[size_t(index)].Rec : -1;
}

QString TDataPlaceBox::PlacePathAt(int index) const
{
    const auto &rows = m_places.rows();
    return index >= 0 && index < int(rows.size()) ? rows[size_t(index)].Path : QString();
}

int TDataPlaceBox::IndexOfPlace(int rec) const
{
    return m_places.IndexOfPlace(rec);
}

QString TDataPlaceBox::PlacePathOf(int rec) const
{
    return PlacePathAt(m_places.IndexOfPlace(rec));
}

// ---------------------------------------------------------------------------------
// The grid

void TDataPlaceBox::fillGrid(int currentRec)
{
    const QSignalBlocker quiet(PerfectGrid1);
    PerfectGrid1->setRowCount(int(m_places.rows().size()));
    for (int r = 0; r < PerfectGrid1->rowCount(); ++r)
        drawRow(r);
    const int current = std::max(m_places.IndexOfPlace(currentRec), 0);
    if (PerfectGrid1->rowCount() > 0)
        PerfectGrid1->setCurrentCell(current, ColName);
    applyKeyCaptions();
}

// Replaces the items of the row; QTableWidget owns the new ones and deletes those they replace.
// The number shown is the position plus one, not the REC.
void TDataPlaceBox::drawRow(int row)
{
    const TDataPlaceRec &place = m_places.rows()[size_t(row)];
    auto set = [&](int column, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(kColumns[column].align | Qt::AlignVCenter);
        PerfectGrid1->setItem(row, column, item);
    };
    set(ColNo, QString::number(row + 1));
    set(ColName, place.Name);
    set(ColPath, place.Path);
    PerfectGrid1->setVerticalHeaderItem(row, new QTableWidgetItem(QString::number(place.Rec)));
}

// Returns a pointer into m_places, or null without a current row. A reload in save() can
// invalidate it, so callers hand over place->Rec as a plain number and do not touch the pointer
// afterwards.
TDataPlaceRec *TDataPlaceBox::currentPlace()
{
    const int row = PerfectGrid1->currentRow();
    auto &rows = m_places.rows();
    return row >= 0 && row < int(rows.size()) ? &rows[size_t(row)] : nullptr;
}

void TDataPlaceBox::applyKeyCaptions()
{
    const TDataPlaceRec *place = currentPlace();
    const bool named = place && !place->Name.isEmpty();
    // F2 needs a row without a name, F3 a named one, F5 a named one whose REC is not 0. A named
    // place with REC 0 thus shows "F2:", the full F3 caption and "F5:", and cannot be deleted.
    const bool available[KeyCount] = {place && !named, named, named && place->Rec != 0};
    for (int k = 0; k < KeyCount; ++k)
        FunctionKeys[size_t(k)]->setText(available[k] ? QString::fromUtf16(kCaptions[k]) : QString::fromLatin1(kBare[k]));
    const int row = PerfectGrid1->currentRow();
    // The first row cannot go up and the last cannot go down; without a current place both buttons
    // are off.
    btnUp->setEnabled(place && row > 0);
    btnDown->setEnabled(place && row < PerfectGrid1->rowCount() - 1);
}


// ---------------------------------------------------------------------------------
// Keys

void TDataPlaceBox::keyPressEvent(QKeyEvent *event)
{
    // These keys call the functions directly and not through the buttons, which is why the
    // functions test the captions themselves. F4, F6 to F8 and F12 are swallowed; other keys,
    // Escape among them, keep the behaviour of QDialog.
    switch (event->key()) {
    case Qt::Key_F2:
        NewPlace();
        return;
    case Qt::Key_F3:
        RenamePlace();
        return;
    case Qt::Key_F5:
        DeletePlace();
        return;
    case Qt::Key_F4:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F12:
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------------------------
// The functions

std::optional<QString> TDataPlaceBox::askName(const QString &caption, const QString &prompt, const QString &hint,
                                              const QString &text)
{
    InputBox->prepare(caption, prompt, hint, text);
    if (m_ctx.desktop().runDialog(*InputBox) != QDialog::Accepted)
        return std::nullopt;
    // trimmed() also takes the full-width blank (U+3000) away.
    return InputBox->name().trimmed();
}

void TDataPlaceBox::NewPlace()
{
    TDataPlaceRec *place = currentPlace();
    if (!place || FunctionKeys[F2]->text() == QLatin1String(kBare[F2]))
        return;
    const std::optional<QString> name = askName(QStringLiteral("新規作成"),
                                                QStringLiteral("新しく作成するデータ管理フォルダの名称を入力して下さい。"),
                                                QStringLiteral("新しく作成するデータ管理フォルダの名称を入力します。"), QString());
    if (!name)
        return;
    platform::DesktopServices &desktop = m_ctx.desktop();
    if (name->isEmpty()) {
        desktop.showLines(MessageKind::Information, {QStringLiteral("名称が入力されていません。")});
        return;
    }
    if (m_dm.Files.ModeDirectoryExists(place->Path)) {
        // A folder left by an earlier place of this slot is taken over as it is.
        desktop.showLines(MessageKind::Information, {QStringLiteral("既にデータサーバーにフォルダが作成されています。")});
    } else if (!m_dm.Files.ModeCreateDir(place->Path)) {
        desktop.showLines(MessageKind::Warning, {QStringLiteral("データサーバーへフォルダの作成が失敗しました。")});
        return;
    }
    place->Name = *name;
    place->Mark = TDataPlaceRec::Named;
    save(place->Rec);
}

void TDataPlaceBox::RenamePlace()
{
    TDataPlaceRec *place = currentPlace();
    if (!place || FunctionKeys[F3]->text() == QLatin1String(kBare[F3]))
        return;
    const std::optional<QString> name =
        askName(QStringLiteral("名称の変更"), QStringLiteral("データ管理フォルダの名称を入力して下さい。"),
                QStringLiteral("データ管理フォルダの管理名称を変更します。"), place->Name);
    if (!name)
        return;
    if (name->isEmpty()) {
        m_ctx.desktop().showLines(MessageKind::Information, {QStringLiteral("名称が入力されていません。")});
        return;
    }
    place->Name = *name;
    place->Mark = TDataPlaceRec::Changed;
    save(place->Rec);
}

void TDataPlaceBox::DeletePlace()
{
    TDataPlaceRec *place = currentPlace();
    if (!place || FunctionKeys[F5]->text() == QLatin1String(kBare[F5]))
        return;
    platform::DesktopServices &desktop = m_ctx.desktop();
    bool holdsData = true; // a place whose data cannot be looked up is kept
    m_dm.errors().attempt([&] { holdsData = m_places.HoldsData(place->Rec); });
    if (holdsData) {
        desktop.showLines(MessageKind::Warning,
                          {QStringLiteral("このフォルダ配下には会計データが存在しているため削除することが出来ません。"),
                           QStringLiteral("どうしても削除を行いたい場合は、配下の会計データをすべて削除してから処理して下さい。")});
        return;
    }
    const MessageResult answer =
        desktop.showLines(MessageKind::Confirmation, {u'[' + place->Name + QStringLiteral("]を削除します。よろしいですか？")},
                          MessageButtons::OkCancel, MessageResult::Cancel);
    if (answer != MessageResult::Ok)
        return;
    place->Name.clear();
    place->Mark = TDataPlaceRec::Deleted;
    save(place->Rec);
}

void TDataPlaceBox::MoveUp()
{
    moveCurrentRow(-1);
}

void TDataPlaceBox::MoveDown()
{
    moveCurrentRow(1);
}

void TDataPlaceBox::moveCurrentRow(int step)
{
    const int row = PerfectGrid1->currentRow();
    auto &rows = m_places.rows();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= int(rows.size()))
        return;
    std::swap(rows[size_t(row)], rows[size_t(target)]);
    // Every row whose position no longer matches its order takes its position.
    for (size_t i = 0; i < rows.size(); ++i) {
        const int position = int(i) + 1;
        if (rows[i].OrderKbn == position)
            continue;
        rows[i].OrderKbn = position;
        if (rows[i].Mark == TDataPlaceRec::Unchanged)
            rows[i].Mark = TDataPlaceRec::Changed;
    }
    // The cursor moves with the row.
    save(rows[size_t(target)].Rec);
}

void TDataPlaceBox::save(int currentRec)
{
    if (!m_dm.errors().attempt([&] { m_places.Save(); }))
        m_dm.errors().attempt([&] { m_places.Load(false); }); // the grid shows what is stored
    fillGrid(currentRec);
}
