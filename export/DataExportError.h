#pragma once
// The one error the export raises: a message for the user, the step that failed and
// a code that tells the finishing step how to show it.

#include <QString>
#include <stdexcept>

class EDataExportError : public std::runtime_error {
public:
    /// Codes in use: 4 asset without acquisition date, 7 the data block or the file
    /// could not be made, 16 nothing to export (shown as information), 256 unknown
    /// format code.
    EDataExportError(const QString &message, const QString &place, int code)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_place(place)
        , m_code(code)
    {
    }

    const QString &Message() const noexcept { return m_message; }
    /// Names the step that failed; may be empty.
    const QString &Place() const noexcept { return m_place; }
    int Code() const noexcept { return m_code; }

private:
    QString m_message;
    QString m_place;
    int m_code;
};
