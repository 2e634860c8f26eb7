/*
 * Shows one message modally and hands back the user's answer. show passes a message that carries
 * lines to TMessageBox2 and builds a plain QMessageBox for the rest. The helpers turn the
 * message's kind, buttons and default into Qt's values, and resultOf turns the pressed button
 * back, so the caller deals in platform types only.
 */
#include "QtMessageService.h"

#include "MessageBox2.h"

#include <QApplication>
#include <QMessageBox>

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

namespace {

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Confirmation: return QMessageBox::Question;
    }
    // Reached only by a value outside the cases above; the box then opens without an icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons buttonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return QMessageBox::Ok;
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::Yes: return QMessageBox::Yes;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton buttonOf(MessageResult result)
{
    switch (result) {
    case MessageResult::Ok: return QMessageBox::Ok;
    case MessageResult::Cancel: return QMessageBox::Cancel;
    case MessageResult::Yes: return QMessageBox::Yes;
    case MessageResult::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// Whatever is not Cancel, Yes or No counts as Ok, so a new button in buttonsOf needs its own case
// here too.
MessageResult resultOf(int button)
{
    switch (button) {
    case QMessageBox::Cancel: return MessageResult::Cancel;
    case QMessageBox::Yes: return MessageResult::Yes;
    case QMessageBox::No: return MessageResult::No;
    default: return MessageResult::Ok;
    }
}

} // namespace

MessageResult QtMessageService::show(const platform::Message &message)
{
    if (!message.lines.isEmpty()) {
        // activeWindow is null when no window of the program is active; the box then has no
        // parent.
        TMessageBox2 box(message, QApplication::activeWindow());
        box.exec();
        return box.result();
    }
    QMessageBox box(iconOf(message.kind),
                    message.caption.isEmpty() ? QApplication::applicationDisplayName() : message.caption,
                    platform::displayText(message.text), buttonsOf(message.buttons),
                    QApplication::activeWindow());
    // Has to follow the constructor, which creates the buttons: Qt can only make a button the
    // default that is already in the box.
    box.setDefaultButton(buttonOf(message.defaultButton));
    const int answer = box.exec();
    // Closing the box without a button counts as its cancel or default answer.
    if (answer == QMessageBox::NoButton || answer == QMessageBox::Escape)
        return message.defaultButton;
    return resultOf(answer);
}
