/*
 * Supplies the shared look and behaviour of the framework's dialogs: the font, the hint memo and
 * the function-key buttons. The free functions build and fill the widgets, and TFrameworkDialog
 * ties them to one window. A derived dialog builds its controls first and then calls followFocus,
 * after which each focus change updates the memo and then reaches focusMoved.
 */
#include "dialogs/FrameworkDialog.h"

#include "components/Fonts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVariant>

namespace framework {

QString longHint(const QString &hint)
{
    // Only the first bar splits: "Save|Saves the data" gives "Saves the data". A hint without a
    // bar is returned whole.
    const qsizetype bar = hint.indexOf(u'|');
    QString text = bar < 0 ? hint : hint.mid(bar + 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QPlainTextEdit *makeHintArea(QWidget *dialog)
{
    auto *area = new QPlainTextEdit(dialog);
    area->setObjectName(QStringLiteral("HintArea"));
    area->setReadOnly(true);
    area->setFocusPolicy(Qt::NoFocus);
    area->setFixedHeight(64);
    return area;
}

void showHint(QPlainTextEdit *area, const QWidget *dialog, const QWidget *focused)
{
    // When the focus goes to another window or to nothing, the last hint stays visible.
    if (!focused || focused->window() != dialog)
        return;
    area->setPlainText(longHint(focused->property("hint").toString()));
}

QPushButton *makeKeyButton(QWidget *dialog, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, dialog);
    button->setObjectName(QStringLiteral("btn%1").arg(QLatin1String(name)));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPushButton *makeEscButton(QWidget *dialog)
{
    return makeKeyButton(dialog, "Esc", QStringLiteral("ESC:ｷｬﾝｾﾙ"));
}

} // namespace framework

TFrameworkDialog::TFrameworkDialog(QWidget *parent)
    : QDialog(parent)
{
    QFont f(kPGothic);
    f.setPixelSize(12);
    setFont(f);
}

void TFrameworkDialog::followFocus()
{
    // The memo is updated first, so an override of focusMoved may replace its text.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        showHintOf(now);
        focusMoved(now);
    });
}

TFrameworkDialog::~TFrameworkDialog()
{
    // A focus change while the window is taken down must not reach this part of it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TFrameworkDialog::addHintArea(QBoxLayout &layout)
{
    m_hintArea = framework::makeHintArea(this);
    layout.addWidget(m_hintArea);
}

QPushButton *TFrameworkDialog::addKey(QBoxLayout &row, const char *name, bool bare)
{
    // With bare set, "F1" gets the caption "F1:"; otherwise the caption starts empty.
    QPushButton *key = framework::makeKeyButton(this, name, bare ? QLatin1String(name) + u':' : QString());
    row.addWidget(key);
    return key;
}

void TFrameworkDialog::showHintOf(QWidget *widget)
{
    // A dialog that never called addHintArea has no memo, and its focus changes are still
    // reported.
    if (m_hintArea)
        framework::showHint(m_hintArea, this, widget);
}

void TFrameworkDialog::focusMoved(QWidget *)
{
}
