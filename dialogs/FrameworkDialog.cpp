/*
 * Builds the hint memo and key buttons that framework dialogs share, and fills the memo from the
 * focused control's "hint" property.
 */
#include "dialogs/FrameworkDialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVariant>

namespace framework {

QString longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    // "short|long" gives "long"; a hint without a bar is used whole.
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
    // When the focus leaves the application or moves to another window, the last hint stays.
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
