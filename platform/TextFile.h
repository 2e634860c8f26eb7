#pragma once
// Plain text files of lines in CP932 with CR LF (the settings memo work file): read
// tolerantly (LF or CR line ends, a UTF-8 byte order mark), replaced atomically.
//
// A write never changes data silently. Text is written only when CP932 holds every
// character of it, and a failed write leaves the file as it was. Lines that only pass
// through the program travel as bytes (readCp932Lines, writeLineBytes), so that what
// another program wrote, even bytes that are not valid CP932, comes back unchanged.

#include <QByteArrayList>
#include <QStringList>
#include <optional>

namespace platform {

/// The file's lines as text, or nothing when it cannot be read.
std::optional<QStringList> readTextLines(const QString &path, QString *errorText = nullptr);
/// The file's lines as CP932 bytes, without line ends. A file without a UTF-8 byte
/// order mark gives its bytes as they stand, whatever they hold; the lines of a UTF-8
/// file are converted exactly. Nothing with errorText when the file cannot be read, or
/// when a line of a UTF-8 file is not valid UTF-8 or holds a character that CP932
/// cannot hold (errorText names the file and the line).
std::optional<QByteArrayList> readCp932Lines(const QString &path, QString *errorText = nullptr);

/// Replaces the file with the lines in CP932, each ended by CR LF. False with errorText
/// on failure, the file unchanged; a line that CP932 cannot hold is such a failure, and
/// errorText names the file and the line.
bool writeTextLines(const QString &path, const QStringList &lines, QString *errorText = nullptr);
/// Replaces the file with the lines' bytes as they are, each ended by CR LF. False with
/// errorText on failure, the file unchanged.
bool writeLineBytes(const QString &path, const QByteArrayList &lines, QString *errorText = nullptr);

/// Lines joined as a text file holds them: each ended by CR LF (empty for no lines).
QString joinLines(const QStringList &lines);
QByteArray joinLineBytes(const QByteArrayList &lines);
/// A text split into lines at CR LF, CR or LF; a final line break adds no empty line.
QStringList splitLines(const QString &text);
/// The same for bytes in CP932 or UTF-8, neither of which uses CR or LF inside a
/// character.
QByteArrayList splitLineBytes(QByteArrayView bytes);

} // namespace platform
