#include "MessageBox.h"

#include <cstdio>

namespace platform {
namespace {

MessageService *g_service = nullptr;

} // namespace

MessageService &messageService()
{
    static ConsoleMessageService console;
    return g_service ? *g_service : console;
}

void setMessageService(MessageService *service)
{
    g_service = service;
}

MessageResult showMessage(MessageKind kind, const QString &text, MessageButtons buttons, MessageResult defaultButton)
{
    Message m;
    m.kind = kind;
    m.text = text;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return messageService().show(m);
}

MessageResult showLines(MessageKind kind, const QStringList &lines, MessageButtons buttons, MessageResult defaultButton)
{
    Message m;
    m.kind = kind;
    m.lines = lines;
    m.text = lines.join(u'\r');
    m.titleWord = titleWordOf(kind);
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return messageService().show(m);
}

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

QString displayText(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

MessageResult ConsoleMessageService::show(const Message &message)
{
    const QString word = message.titleWord.isEmpty() ? titleWordOf(message.kind) : message.titleWord;
    std::fprintf(stderr, "%s: %s\n", word.toUtf8().constData(), displayText(message.text).toUtf8().constData());
    std::fflush(stderr);
    return message.defaultButton;
}

} // namespace platform
