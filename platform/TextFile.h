#pragma once
// Plain text files of lines in CP932 with CR LF (the settings memo work file): read
// tolerantly, replaced atomically.

#include <QStringList>
#include <optional>

namespace platform {

/// The file's lines, or nothing when it cannot be read.
std::optional<QStringList> readTextLines(const QString &path, QString *errorText = nullptr);
/// Replaces the file with the lines (each ended by CR LF). False with errorText on failure.
bool writeTextLines(const QString &path, const QStringList &lines, QString *errorText = nullptr);

/// Lines joined as a text file holds them: each ended by CR LF (empty for no lines).
QString joinLines(const QStringList &lines);
/// A text split into lines at CR LF, CR or LF; a final line break adds no empty line.
QStringList splitLines(const QString &text);

} // namespace platform
