/*
 * Builds a modal box from a platform::Message entirely in the constructor: an icon beside a column
 * of text labels, with a centred row of buttons below. Two local helpers translate the message's
 * kind and button set into Qt icons and captions paired with results. Clicking a button stores its
 * result and closes the box, so the caller runs exec() first and then reads result().
 */
#include "MessageBox2.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;


namespace {

QStyle::StandardPixmap iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning: return QStyle::SP_MessageBoxWarning;
    case MessageKind::Error: return QStyle::SP_MessageBoxCritical;
    case MessageKind::Information: return QStyle::SP_MessageBoxInformation;
    case MessageKind::Confirmation: return QStyle::SP_MessageBoxQuestion;
    }
    return QStyle::SP_MessageBoxInformation;
}

// The standard buttons in their fixed order, as far as this program uses them.
std::vector<std::pair<QString, MessageResult>> buttonsOf(MessageButtons buttons)
{
    const std::pair<QString, MessageResult> yes{QStringLiteral("はい(&Y)"), MessageResult::Yes};
    const std::pair<QString, MessageResult> no{QStringLiteral("いいえ(&N)"), MessageResult::No};
    const std::pair<QString, MessageResult> ok{QStringLiteral("OK(&O)"), MessageResult::Ok};
    const std::pair<QString, MessageResult> cancel{QStringLiteral("ｷｬﾝｾﾙ(&C)"), MessageResult::Cancel};
    switch (buttons) {
    case MessageButtons::Ok: return {ok};
    case MessageButtons::OkCancel: return {ok, cancel};
    case MessageButtons::Yes: return {yes};
    case MessageButtons::YesNo: return {yes, no};
    case MessageButtons::YesNoCancel: return {yes, no, cancel};
    }
    return {ok};
}

} // namespace

// The result starts as the default button's, so a box closed without a click, by Escape for
// instance, still gives a defined answer.
TMessageBox2::TMessageBox2(const platform::Message &message, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_result(message.defaultButton)
{
    setWindowTitle(message.titleWord.isEmpty() ? platform::titleWordOf(message.kind) : message.titleWord);
    auto *top = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(style()->standardIcon(iconOf(message.kind)).pixmap(32, 32));
    body->addWidget(icon, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    // Makes the lines advance by about 24 pixels whatever the font: a height of 15 leaves a gap of
    // 9.
    lines->setSpacing(24 - fontMetrics().height());
    const QStringList texts = message.lines.isEmpty() ? platform::displayText(message.text).split(u'\n') : message.lines;
    int widest = 500;
    // A box of lines may carry a main text too (the state boxes): it stands above the
    // lines, in red. A text that only repeats the lines is not shown twice.
    if (const QString main = platform::mainTextOf(message); !main.isEmpty()) {
        for (const QString &t : platform::displayText(main).split(u'\n')) {
            auto *label = new QLabel(t);
            label->setObjectName(QStringLiteral("mainText"));
            label->setStyleSheet(QStringLiteral("color: red;"));
            lines->addWidget(label);
            widest = std::max(widest, fontMetrics().horizontalAdvance(t));
        }
    }
    // Lines past MaxLines are dropped without a sign; the red main text above does not count
    // towards the limit.
    for (qsizetype i = 0; i < texts.size() && i < MaxLines; ++i) {
        auto *label = new QLabel(texts[i]);
        lines->addWidget(label);
        widest = std::max(widest, fontMetrics().horizontalAdvance(texts[i]));
    }
    body->addLayout(lines);
    top->addLayout(body);
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (const auto &[caption, result] : buttonsOf(message.buttons)) {
        auto *b = new QPushButton(caption);
        if (result == message.defaultButton)
            b->setDefault(true);
        // The result is copied into the lambda because the loop's pair is gone by the time of the
        // click. Every button calls accept(), No and Cancel included, so exec()'s return value
        // does not tell the answers apart.
        connect(b, &QPushButton::clicked, this, [this, r = result] {
            m_result = r;
            accept();
        });
        row->addWidget(b);
    }
    row->addStretch();
    top->addLayout(row);
    // Leaves room beside the widest line for the 32-pixel icon: short texts keep the floor of 500
    // and give 562, a 700-pixel line gives 762.
    setMinimumWidth(widest + 30 + 32);
}
