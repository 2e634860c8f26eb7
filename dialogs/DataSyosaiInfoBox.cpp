#include "dialogs/DataSyosaiInfoBox.h"
#include "context/AppContext.h"

#include "config/SystemDef.h"
#include "datastore/Connections.h"
#include "datastore/DataModule.h"
#include "datastore/DataRebuild.h"
#include "datastore/DataSentakuListCtl.h"
#include "dialogs/FrameworkDialog.h"
#include "platform/Cp932.h"
#include "platform/DesktopServices.h"
#include "platform/Environment.h"
#include "platform/TextWidth.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

// Stands for empty texts, zero numbers, unknown kinds and unusable dates alike.
const QString kNotSet = QStringLiteral("設定なし");
// Doubles as the on/off state of F7: Rebuild compares the button's text with this constant, so a
// caption changed anywhere else would disable the key.
const QString kRebuildCaption = QStringLiteral("F7:再構築");

// Each hint holds a short text, a '|' and a longer text, and is attached to its control as the
// "hint" property.
const QString kHintStatusClear = QStringLiteral(
    "データ状態をクリアします。|「データ処理中にアプリケーションが異常終了した」等でデータが「使用中」になってしまった場合に、"
    "この項目にチェックを入れて［OK］を押すと次回よりデータの選択が可能となります。");
const QString kHintUpdateLock = QStringLiteral(
    "データ更新の許可／禁止を設定します。|この項目にチェックを入れると、「データ選択」画面から古いバージョンのデータ"
    "（更新が必要なデータ）の選択を不可にします。\r\n※選択不可データはグレー表示されます。");
const QString kHintListNameReadOnly = QStringLiteral(
    "ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名です。|「データ選択」画面におけるﾃﾞｰﾀの表示名です。\r\n"
    "決算書、試算表、元帳などの社名の印字は「基本設定」の「名称・期間」ﾀﾌﾞで変更します。");
const QString kHintListNameEditable = QStringLiteral(
    "ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更できます。|「データ選択」画面におけるﾃﾞｰﾀの表示名を変更できます。\r\n"
    "決算書、試算表、元帳などの社名の印字は「基本設定」の「名称・期間」ﾀﾌﾞで変更します。");
const QString kHintOk = QStringLiteral("内容を保存して画面を閉じます。|内容を保存して画面を閉じます。");
const QString kHintCancel = QStringLiteral("画面を閉じます。|画面を閉じます。");


QString orNotSet(const QString &text)
{
    return text.isEmpty() ? kNotSet : text;
}

// Both numbers have to match one pair: 2 with 3 gives "個人(クリニック)", while 1 with 2 is in no pair
// and gives "設定なし".
QString dataKindText(int dataType, int codeType)
{
    struct Kind {
        int dataType, codeType;
        const char16_t *name;
    };
    static const Kind kinds[] = {{1, 1, u"法人"},     {2, 1, u"個人(一般)"},       {2, 2, u"個人(不動産)"},
                                 {3, 1, u"医療法人"}, {2, 3, u"個人(クリニック)"}, {2, 4, u"個人(農業)"}};
    for (const Kind &k : kinds) {
        if (k.dataType == dataType && k.codeType == codeType)
            return QString::fromUtf16(k.name);
    }
    return kNotSet;
}

// A stored period date; a missing, unreadable or zero date gives a null date.
QDate periodDate(const QString &text)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
    // The year test catches zero dates that parse well: 1899/12/30 is a valid QDate but is
    // dropped, 1900/01/01 is the first date kept.
    return date.isValid() && date.year() > 1899 ? date : QDate();
}

} // namespace

TDataSyosaiInfoBox::TDataSyosaiInfoBox(AppContext &ctx, const TDataSyosaiInput &input, QWidget *parent)
    : TFrameworkDialog(parent)
    , m_ctx(ctx)
    , m_dm(ctx.dm())
    , m_input(input)
{
    setObjectName(QStringLiteral("DataSyosaiInfoBox"));
    TDataInfomation::ClearInfoRec(m_info);
    build();
}

void TDataSyosaiInfoBox::build()
{
    setWindowTitle(QStringLiteral("データの詳細情報"));
    auto *top = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 360);
    int row = 0;
    auto caption = [&](const QString &text) {
        auto *label = new QLabel(text, this);
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
        return label;
    };
    auto value = [&](QLabel *&label, const char *name, const QString &text) {
        caption(text);
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        grid->addWidget(label, row++, 1);
    };

    caption(QStringLiteral("データフォルダ:"));
    txtDataPath = new QPlainTextEdit(this);
    txtDataPath->setObjectName(QStringLiteral("txtDataPath"));
    txtDataPath->setReadOnly(true);
    txtDataPath->setFocusPolicy(Qt::ClickFocus);
    txtDataPath->setFixedHeight(40);
    txtDataPath->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    grid->addWidget(txtDataPath, row++, 1);

    value(lblStatus, "lblStatus", QStringLiteral("データの状態:"));
    chkStatusClear = new QCheckBox(QStringLiteral("データの状態をクリアする"), this);
    chkStatusClear->setObjectName(QStringLiteral("chkStatusClear"));
    chkStatusClear->setProperty("hint", kHintStatusClear);
    QPalette red = chkStatusClear->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::ButtonText, Qt::red);
    chkStatusClear->setPalette(red);
    grid->addWidget(chkStatusClear, row++, 1);

    caption(QStringLiteral("データの更新:"));
    chkUpdateLock = new QCheckBox(QStringLiteral("禁止する"), this);
    chkUpdateLock->setObjectName(QStringLiteral("chkUpdateLock"));
    chkUpdateLock->setProperty("hint", kHintUpdateLock);
    grid->addWidget(chkUpdateLock, row++, 1);

    // Every data set is open to every operator: said in bold blue with a picture.
    pnlAllData = new QWidget(this);
    pnlAllData->setObjectName(QStringLiteral("pnlAllData"));
    auto *note = new QHBoxLayout(pnlAllData);
    note->setContentsMargins(0, 0, 0, 0);
    auto *picture = new QLabel(pnlAllData);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    note->addWidget(picture);
    auto *noteText = new QLabel(QStringLiteral("現在、オペレータ毎のデータ選択は制限されていません。"), pnlAllData);
    noteText->setObjectName(QStringLiteral("lblAllData"));
    QFont bold = noteText->font();
    bold.setBold(true);
    noteText->setFont(bold);
    QPalette blue = noteText->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    noteText->setPalette(blue);
    note->addWidget(noteText);
    note->addStretch();
    grid->addWidget(pnlAllData, row++, 0, 1, 2);

    value(lblCode, "lblCode", QStringLiteral("コード:"));
    value(lblDataKbn, "lblDataKbn", QStringLiteral("データ区分:"));
    value(lblShougou, "lblShougou", QStringLiteral("会社名:"));
    value(lblKana, "lblKana", QStringLiteral("フリガナ:"));
    caption(QStringLiteral("データリスト名:"));
    txtListName = new QLineEdit(this);
    txtListName->setObjectName(QStringLiteral("txtListName"));
    txtListName->setMaxLength(40);
    // Japanese input: the edit asks for no particular input, Latin is not preferred.
    txtListName->setInputMethodHints(Qt::ImhNone);
    txtListName->setAttribute(Qt::WA_InputMethodEnabled, true);
    txtListName->installEventFilter(this);
    grid->addWidget(txtListName, row++, 1);
    value(lblNendo, "lblNendo", QStringLiteral("会計年度:"));
    value(lblKikan, "lblKikan", QStringLiteral("会計期間:"));
    value(lblTanto, "lblTanto", QStringLiteral("担当者コード:"));
    value(lblBumon, "lblBumon", QStringLiteral("部門管理:"));
    value(lblSiten, "lblSiten", QStringLiteral("本支店管理:"));
    value(lblSiwake, "lblSiwake", QStringLiteral("仕訳件数:"));
    top->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setProperty("hint", kHintOk);
    btnOK->setAutoDefault(false);
    // Enter in the list name presses OK, as in the framework's dialogs.
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setProperty("hint", kHintCancel);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);

    addHintArea(*top);

    auto *keys = new QHBoxLayout;
    btnEsc = framework::makeEscButton(this);
    keys->addWidget(btnEsc);
    addKeys(*keys, FunctionKeys, framework::kKeyRow, true);
    top->addLayout(keys);

    connect(btnOK, &QPushButton::clicked, this, &TDataSyosaiInfoBox::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnEsc, &QPushButton::clicked, this, &QDialog::reject);
    connect(FunctionKeys[F7], &QPushButton::clicked, this, &TDataSyosaiInfoBox::Rebuild);
    followFocus();
    QInputMethod *im = QGuiApplication::inputMethod();
    connect(im, &QInputMethod::visibleChanged, this, &TDataSyosaiInfoBox::applyKeyCaptions);
    connect(im, &QInputMethod::localeChanged, this, &TDataSyosaiInfoBox::applyKeyCaptions);
    connect(im, &QInputMethod::inputDirectionChanged, this, &TDataSyosaiInfoBox::applyKeyCaptions);
}

TDataSyosaiInfoBox::~TDataSyosaiInfoBox() = default;

// ---------------------------------------------------------------------------------
// Loading

bool TDataSyosaiInfoBox::dataFileExists()
{
    // In local mode the file system is asked directly; in the other modes the question goes to the
    // server. When the file is missing, Load reads nothing and shows the cleared record.
    const QString file = platform::joinPath(m_input.Folder, datastore::DataFileName(m_dm.settings()));
    if (m_dm.settings().ConnectionMode == LOCAL)
        return QFileInfo(file).isFile();
    return m_dm.Files.ServerFileOperation(QStringLiteral("FExist"), file);
}

void TDataSyosaiInfoBox::Load()
{
    const TSystemDef &def = m_dm.settings();
    TDataInfomation::ClearInfoRec(m_info);
    if (dataFileExists()) {
        TDataInfomation reader(m_dm);
        reader.ReadIniFile(def.ServerHost, m_input.Folder, m_info);
    }
    const int status = m_info.Status;
    const TDataListRec &row = m_input.Row;
    const bool named = !row.Shougou.isEmpty();
    m_readOnly = m_input.ReadOnly || status == DataStatusUnknown || status == DataStatusLocked || !named;
    if (m_input.Source == TDataRebuild::SourceShared) {
        m_rebuildAllowed = named && m_info.ShareStatus == ShareStatusShared;
    } else {
        const bool own = row.NetDrive == 0 && row.KyoyuLock == 0;
        const bool fetched = row.NetDrive == 1 && row.KyoyuLock == 1;
        m_rebuildAllowed = named && (own || fetched);
    }

    // The status-clear box: for a status outside the allowed set, to an unrestricted
    // operator or to the one who left it.
    const QList<int> allowed = def.ConnectionMode == LOCAL ? QList<int>{DataStatusFree}
                                                           : QList<int>{DataStatusFree, DataStatusInUse};
    const int group = def.GroupId * 10000;
    auto inGroup = [group](int code) { return group > 0 ? code % group : code; };
    const bool leftByOperator = inGroup(m_info.StatusOpCode) == inGroup(def.OperatorCode);
    bool clearShown = !allowed.contains(status) && (m_dm.Def.IsAllDataOperator() || leftByOperator);
    bool okShown = (!m_readOnly || clearShown) && status != DataStatusUnknown;
    if (status == DataStatusBroken) {
        okShown = false;
        clearShown = false;
    }
    chkStatusClear->setChecked(false);
    chkStatusClear->setVisible(clearShown);
    btnOK->setVisible(okShown);

    // The folder, as users know it: upper case, the data root named after the product.
    QString shown = m_input.Folder.toUpper();
    if (!def.DataRootFolder.isEmpty())
        shown.replace(def.DataRootFolder.toUpper(), QStringLiteral("[%1のデータ]").arg(def.AppTitle));
    txtDataPath->setPlainText(shown);
    txtDataPath->setProperty("hint", m_input.Folder + QStringLiteral("|データの場所です。\r\n\r\n")
                                         + QStringLiteral("[%1のデータ]は「%2」を表しています。").arg(def.AppTitle, def.DataRootFolder));

    lblStatus->setText(TDataSentakuListCtl::StatusName(status));
    chkUpdateLock->setChecked(m_input.UpdateLock == 1);
    chkUpdateLock->setEnabled(!m_readOnly);
    pnlAllData->setVisible(m_dm.Def.AllDataOpenFlag == 1);

    // The description.
    const bool locked = status == DataStatusLocked;
    lblCode->setText(orNotSet(m_info.DataCode));
    lblDataKbn->setText(dataKindText(m_info.DataType, m_info.CodeType));
    lblShougou->setText(orNotSet(m_info.Shougou));
    lblKana->setText(locked ? QStringLiteral("-") : orNotSet(m_info.Kana));
    lblNendo->setText(m_info.Nendo > 0 ? QStringLiteral("%1期").arg(m_info.Nendo) : kNotSet);
    const QDate start = periodDate(m_info.Kishu);
    const QDate end = periodDate(m_info.Kimatu);
    lblKikan->setText(start.isValid() && end.isValid() ? TDataSentakuListCtl::PeriodText(start, end) : kNotSet);
    lblTanto->setText(m_info.Tanto != 0 ? QString::number(m_info.Tanto) : kNotSet);
    QString bumon = kNotSet;
    if (m_info.Bumon == 1)
        bumon = QStringLiteral("損益のみに%1部門設定").arg(m_info.BumonCnt);
    else if (m_info.Bumon == 2)
        bumon = QStringLiteral("全科目に%1部門設定").arg(m_info.BumonCnt);
    lblBumon->setText(locked ? QStringLiteral("-") : bumon);
    const QString siten = m_info.Siten == 1 ? QStringLiteral("%1支店設定").arg(m_info.SitenCnt) : kNotSet;
    lblSiten->setText(locked ? QStringLiteral("-") : siten);
    lblSiwake->setText(locked ? QStringLiteral("-件") : QStringLiteral("%1件").arg(m_info.Siwake));

    // The list name: read-only without a tab stop, in the panel's colour.
    if (!m_loaded)
        txtListName->setText(m_input.ListName.isEmpty() ? m_info.Shougou : m_input.ListName);
    txtListName->setReadOnly(m_readOnly);
    txtListName->setFocusPolicy(m_readOnly ? Qt::ClickFocus : Qt::StrongFocus);
    QPalette pal = palette();
    if (m_readOnly)
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    txtListName->setPalette(pal);
    txtListName->setProperty("hint", m_readOnly ? kHintListNameReadOnly : kHintListNameEditable);
    m_loaded = true;
    applyKeyCaptions();
}

void TDataSyosaiInfoBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_readOnly)
        btnCancel->setFocus();
    else if (txtListName->isEnabled())
        txtListName->setFocus();
    // The window may not be active yet, and then setFocus raises no focusChanged; the first hint
    // is therefore set by hand.
    showHintOf(focusWidget());
}

int TDataSyosaiInfoBox::Execute()
{
    Load();
    return m_ctx.desktop().runDialog(*this);
}

// ---------------------------------------------------------------------------------
// Results

QString TDataSyosaiInfoBox::ListName() const
{
    // Returned as typed, with any blanks at the ends; okClick strips only a copy for its test.
    return txtListName->text();
}

bool TDataSyosaiInfoBox::StatusClear() const
{
    // isHidden tells whether Load hid the box itself. isVisible would be false for every control
    // once the dialog has closed, and a ticked box would be lost for a caller asking after
    // Execute.
    return !chkStatusClear->isHidden() && chkStatusClear->isChecked();
}

int TDataSyosaiInfoBox::UpdateLock() const
{
    return chkUpdateLock->isChecked() ? 1 : 0;
}

void TDataSyosaiInfoBox::okClick()
{
    if (platform::stripBlanks(txtListName->text()).isEmpty()) {
        // Either way the dialog stays open, with the company name when it was wanted.
        if (m_ctx.desktop().showLines(MessageKind::Confirmation,
                                              {QStringLiteral("データリスト名が入力されていません。会社名を設定しますか？")},
                                              MessageButtons::OkCancel, MessageResult::Ok)
            == MessageResult::Ok)
            txtListName->setText(m_info.Shougou);
        return;
    }
    // The name goes to the catalogue, the company database and the information file in
    // Shift-JIS: a character it cannot hold is refused here, before anything is
    // written, and the typed name stays for correction.
    if (const QString bad = cp932::firstUnencodable(txtListName->text()); !bad.isEmpty()) {
        m_ctx.desktop().showMessage(
            MessageKind::Warning,
            QStringLiteral("データリスト名に使用できない文字 %1 が含まれています。\r"
                           "Shift-JIS で表せる文字に直してから[OK]を押してください。")
                .arg(bad));
        txtListName->setFocus();
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------------
// Keys and the Japanese input

bool TDataSyosaiInfoBox::japaneseInput() const
{
    // A composition in progress counts by itself, even if the platform does not report the input
    // method as visible.
    if (m_composing)
        return true;
    const QInputMethod *im = QGuiApplication::inputMethod();
    return txtListName->hasFocus() && im->isVisible() && im->locale().language() == QLocale::Japanese;
}

void TDataSyosaiInfoBox::applyKeyCaptions()
{
    // build installs the event filter before it makes the key row, so the button may not exist
    // yet.
    if (!FunctionKeys[F7])
        return;
    // Japanese input methods use F7 themselves to convert text to katakana, so the key is given up
    // while such input is active. The bare "F7:" also makes Rebuild return at once.
    FunctionKeys[F7]->setText(m_rebuildAllowed && !japaneseInput() ? kRebuildCaption : QStringLiteral("F7:"));
}

bool TDataSyosaiInfoBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtListName) {
        if (event->type() == QEvent::InputMethod) {
            // A preedit string is text being composed; a commit (or an empty preedit) ends it.
            m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
            applyKeyCaptions();
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the edit ends the composition even if no closing input method event arrives;
            // otherwise F7 could stay switched off.
            m_composing = false;
            applyKeyCaptions();
        }
    }
    // The filter just watches; the event goes on, so the edit still receives its input.
    return QDialog::eventFilter(watched, event);
}

void TDataSyosaiInfoBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F7:
        Rebuild();
        return;
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F8:
    case Qt::Key_F12:
        // Bare keys do nothing.
        return;
    default:
        // The base class handles the remaining keys, including Esc, which rejects the dialog.
        QDialog::keyPressEvent(event);
    }
}


void TDataSyosaiInfoBox::focusMoved(QWidget *)
{
    applyKeyCaptions();
}

// ---------------------------------------------------------------------------------
// The rebuild

void TDataSyosaiInfoBox::Rebuild()
{
    if (FunctionKeys[F7]->text() != kRebuildCaption)
        return;
    platform::DesktopServices &desktop = m_ctx.desktop();
    TDataRebuild rebuild(m_dm, m_input.Source, m_input.Folder);
    rebuild.setCatalogueRow(m_input.Row, m_input.DataPlace);
    if (rebuild.Attached()) {
        desktop.showLines(MessageKind::Information,
                          {QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間は"
                                          "データの再構築は行えません。")});
        return;
    }
    QStringList question{QStringLiteral("データの再構築を行いますか？"),
                         QStringLiteral("注意１）データサイズによりデータ再構築に時間がかかる場合があります。"
                                        "再構築中にコンピュータの電源は切らないで下さい。")};
    if (m_info.Status == DataStatusBroken)
        question << QStringLiteral("注意２）破損データの場合はデータ再構築が適正に行われない場合があります。");
    if (desktop.showLines(MessageKind::Confirmation, question, MessageButtons::OkCancel, MessageResult::Ok)
        != MessageResult::Ok)
        return;
    bool rebuilt = false;
    {
        const auto progress = desktop.beginProgress(QStringLiteral("再構築中"), QStringLiteral("再構築中、しばらくお待ちください…"));
        rebuilt = rebuild.Run(progress.get());
    }
    rebuild.notices().Show(m_dm.errors(), desktop);
    raise();
    activateWindow();
    if (!rebuilt)
        return;
    desktop.showLines(MessageKind::Information, {QStringLiteral("データの再構築は適正に行われました。")});
    m_rebuilt = true;
    Load();
}
