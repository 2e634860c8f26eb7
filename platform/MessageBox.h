#pragma once
// A message box as core code describes it. The desktop services (DesktopServices.h)
// show it: with Qt in the GUI, on stderr on the command line, recorded and answered
// from a queue in tests.

#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

enum class MessageKind { Information, Warning, Error, Confirmation };
enum class MessageButtons { Ok, OkCancel, Yes, YesNo, YesNoCancel };
enum class MessageResult { Ok, Cancel, Yes, No };

struct Message {
    MessageKind kind = MessageKind::Information;
    QString text;             // a line break inside is "\r"
    MessageButtons buttons = MessageButtons::Ok;
    MessageResult defaultButton = MessageResult::Ok;
    QString caption;          // window title; empty: the application title
    QString titleWord;        // the framework boxes' word: "警告", "エラー", "情報", "確認"
    QStringList lines;        // the framework's multi-line box: one entry per line; a text beside
                              // them is its main text, shown above them in red
};

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual MessageResult show(const Message &message) = 0;
};

/// The framework boxes' title word of a kind: "情報", "警告", "エラー", "確認".
QString titleWordOf(MessageKind kind);

/// The main text a box of lines shows above them: its text, unless the text only
/// repeats the lines (showLines fills it so for whoever reads the text alone). Empty
/// for a box without lines.
QString mainTextOf(const Message &message);

/// The message's text with each "\r" (and "\r\n") as a line feed, for display.
QString displayText(const QString &text);

} // namespace platform
