#pragma once
// The one error the export raises: a message for the user, the step that failed and
// a code that tells the finishing step how to show it.

#include <QString>
#include <stdexcept>

/// The codes of EDataExportError, with the numbers they have always had.
enum class ExportErrorCode : int {
    TargetSettings = 0,    ///< the target product's settings file could not be read or written
    NoAcquisitionDate = 4, ///< an asset without acquisition date: the data maker's failure
    Notice = 6,            ///< the run ends with a notice (shown as information)
    NotMade = 7,           ///< the data block or the file could not be made
    NothingToExport = 16,  ///< no asset to export (shown as information)
    UnknownFormat = 256,   ///< the format code has no BASIC block
};

/// True for the codes that end a run with a notice rather than a failure.
inline bool IsNoticeCode(ExportErrorCode code)
{
    return code == ExportErrorCode::NothingToExport || code == ExportErrorCode::Notice;
}

class EDataExportError : public std::runtime_error {
public:
    EDataExportError(const QString &message, const QString &place, ExportErrorCode code)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_place(place)
        , m_code(code)
    {
    }

    const QString &Message() const noexcept { return m_message; }
    /// Names the step that failed; may be empty.
    const QString &Place() const noexcept { return m_place; }
    ExportErrorCode Code() const noexcept { return m_code; }

private:
    QString m_message;
    QString m_place;
    ExportErrorCode m_code;
};
