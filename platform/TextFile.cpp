/*
 * Moves line files between disk and memory, either as text or as CP932 bytes. Both readers load
 * the whole file, look for a UTF-8 byte order mark and split at line breaks; both writers end in
 * writeLineBytes, which joins the lines and hands them to AtomicFile. Conversion to CP932 is
 * strict in either direction of travel, so one unencodable character fails the whole call instead
 * of being replaced.
 */
#include "TextFile.h"

#include "AtomicFile.h"
#include "Cp932.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace platform {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

std::optional<QByteArray> readAll(const QString &path, QString *errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

bool replaceFile(const QString &path, const QByteArray &bytes, QString *errorText)
{
    return AtomicFile::replace(path, bytes, errorText);
}

// lineIndex counts from 0, the message from 1.
QString cannotHold(const QString &path, qsizetype lineIndex, const QString &line)
{
    return QStringLiteral("%1: %2 行目に Shift-JIS (CP932) で表せない文字 %3 があります。")
        .arg(path)
        .arg(lineIndex + 1)
        .arg(cp932::firstUnencodable(line));
}

} // namespace

QString joinLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QByteArray joinLineBytes(const QByteArrayList &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

QStringList splitLines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // Only one empty piece is dropped: "a\r\n" gives "a", while "a\r\n\r\n" keeps its blank line
    // as "a", "". An empty text splits into one empty piece and so gives no lines.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArrayList splitLineBytes(QByteArrayView bytes)
{
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines << bytes.sliced(start, i - start).toByteArray();
        // CR LF is one break; without this skip "a\r\nb" would gain an empty line between "a" and
        // "b".
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Picks up a last line without a line end. After a final break start equals the size, so
    // nothing is added.
    if (start < bytes.size())
        lines << bytes.sliced(start).toByteArray();
    return lines;
}

std::optional<QStringList> readTextLines(const QString &path, QString *errorText)
{
    const std::optional<QByteArray> bytes = readAll(path, errorText);
    if (!bytes)
        return std::nullopt;
    return splitLines(bytes->startsWith(kUtf8Bom) ? QString::fromUtf8(bytes->mid(3)) : cp932::decode(*bytes));
}

std::optional<QByteArrayList> readCp932Lines(const QString &path, QString *errorText)
{
    const std::optional<QByteArray> bytes = readAll(path, errorText);
    if (!bytes)
        return std::nullopt;
    if (!bytes->startsWith(kUtf8Bom))
        return splitLineBytes(*bytes);
    QByteArrayList lines = splitLineBytes(QByteArrayView(*bytes).sliced(3));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A new stateless decoder for each line reports a character cut off at the line's end as
        // an error and carries nothing into the next line.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(lines[i]);
        if (utf8.hasError()) {
            if (errorText)
                *errorText = QStringLiteral("%1: line %2 is not valid UTF-8").arg(path).arg(i + 1);
            return std::nullopt;
        }
        std::optional<QByteArray> line = cp932::encodeStrict(text);
        if (!line) {
            if (errorText)
                *errorText = cannotHold(path, i, text);
            return std::nullopt;
        }
        lines[i] = std::move(*line);
    }
    return lines;
}

bool writeTextLines(const QString &path, const QStringList &lines, QString *errorText)
{
    // Every line is encoded before the file is touched, so a failure at a late line costs nothing
    // on disk.
    QByteArrayList bytes;
    bytes.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        std::optional<QByteArray> line = cp932::encodeStrict(lines[i]);
        if (!line) {
            if (errorText)
                *errorText = cannotHold(path, i, lines[i]);
            return false;
        }
        bytes << std::move(*line);
    }
    return writeLineBytes(path, bytes, errorText);
}

bool writeLineBytes(const QString &path, const QByteArrayList &lines, QString *errorText)
{
    return replaceFile(path, joinLineBytes(lines), errorText);
}

} // namespace platform
