/*
 * Derives the strings a message box displays from a message's kind, text and lines; it keeps no
 * state.
 */
#include "MessageBox.h"

#include "DesktopServices.h"

namespace platform {

QString titleWordOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QStringLiteral("情報");
    case MessageKind::Warning: return QStringLiteral("警告");
    case MessageKind::Error: return QStringLiteral("エラー");
    case MessageKind::Confirmation: return QStringLiteral("確認");
    }
    return QString();
}

QString mainTextOf(const Message &message)
{
    // Lines "a" and "b" with the text "a\rb" give an empty result; with the text "c" they give
    // "c".
    if (message.lines.isEmpty() || message.text == message.lines.join(u'\r'))
        return QString();
    return message.text;
}

QString displayText(const QString &text)
{
    QString out = text;
    // Pairs go first: otherwise "a\r\nb" would end up with two line feeds.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

} // namespace platform
