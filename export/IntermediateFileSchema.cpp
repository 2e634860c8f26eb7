/*
 * Validates an intermediate file by streaming it through libxml2's reader with a schema attached.
 * Utf8Feed supplies the bytes on demand, collect gathers the messages, and CheckIntermediateFile
 * sets both up and reads to the end. Failures to open, read or load the schema leave checked
 * false; a wrong declaration or faulty XML is a verdict on the file, so checked is true.
 */
#include "IntermediateFileSchema.h"

#include "platform/AtomicFile.h"
#include "platform/Cp932.h"

#include <QFile>

#include <cerrno>

#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>

#include <cstring>

namespace {

constexpr qsizetype kMaxProblems = 20;
constexpr char kUtf8Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The file as UTF-8 for libxml2: pieces of CP932 that end after a '>' (never the second
// byte of a double-byte character), converted, the declaration replaced by UTF-8's.
struct Utf8Feed {
    QFile file;
    QByteArray pending; ///< CP932 bytes not yet converted
    QByteArray ready;   ///< UTF-8 bytes not yet handed over
    bool first = true;
    bool atEnd = false;
    QString readError;

    bool refill()
    {
        // Loops because a piece without any '>' converts nothing: lastIndexOf gives -1, cut
        // becomes 0 and the bytes stay pending. With "<a>12<b" cut is 3 and "12<b" waits for the
        // next read.
        while (ready.isEmpty() && !atEnd) {
            const QByteArray read = file.read(1 << 20);
            if (read.isEmpty() && file.error() != QFileDevice::NoError) {
                readError = file.errorString();
                return false;
            }
            pending += read;
            // At the end of the file the whole remainder is converted, whatever its last byte.
            qsizetype cut = pending.size();
            if (read.isEmpty())
                atEnd = true;
            else
                cut = pending.lastIndexOf('>') + 1;
            ready = cp932::decode(QByteArrayView(pending).first(cut)).toUtf8();
            pending.remove(0, cut);
            if (first && !ready.isEmpty()) {
                first = false;
                // The declaration holds no line break, so swapping it keeps the reported line
                // numbers those of the file.
                if (ready.startsWith(kIntermediateDeclaration))
                    ready.replace(0, qsizetype(std::strlen(kIntermediateDeclaration)), kUtf8Declaration);
            }
        }
        return true;
    }

    static int read(void *context, char *buffer, int length)
    {
        auto *feed = static_cast<Utf8Feed *>(context);
        if (!feed->refill())
            return -1;
        // After a successful refill, ready is empty only at the end of the file; the 0 returned
        // then tells libxml2 that the input is over.
        const int n = int(std::min<qsizetype>(length, feed->ready.size()));
        std::memcpy(buffer, feed->ready.constData(), size_t(n));
        feed->ready.remove(0, n);
        return n;
    }
    static int close(void *) { return 0; }
};

void collect(void *context, xmlErrorPtr error)
{
    auto *problems = static_cast<QStringList *>(context);
    if (!error || problems->size() >= kMaxProblems)
        return;
    const QString message = QString::fromUtf8(error->message ? error->message : "?").trimmed();
    problems->append(error->line > 0 ? QStringLiteral("%1 行目: %2").arg(error->line).arg(message) : message);
}

} // namespace

TSchemaCheck CheckIntermediateFile(const QString &path, const QString &schemaPath)
{
    TSchemaCheck check;
    Utf8Feed feed;
    feed.file.setFileName(path);
    if (!feed.file.open(QIODevice::ReadOnly)) {
        check.problems << QStringLiteral("中間ファイルを開けません。%1: %2").arg(path, platform::systemErrorText(errno));
        return check;
    }
    if (!QFile::exists(schemaPath)) {
        check.problems << QStringLiteral("スキーマファイルがありません。%1").arg(schemaPath);
        return check;
    }
    // peek leaves the read position at the start, so the feed still delivers the declaration. A
    // shorter file gives a shorter head and fails the comparison too.
    const QByteArray head = feed.file.peek(qint64(std::strlen(kIntermediateDeclaration)));
    if (head != kIntermediateDeclaration) {
        check.checked = true;
        check.problems << QStringLiteral("1 行目: ファイルが XML 宣言 %1 で始まっていません。").arg(QString::fromLatin1(kIntermediateDeclaration));
        return check;
    }

    // The reader keeps a pointer to the local feed, so it is freed on every path before feed goes
    // out of scope.
    xmlTextReaderPtr reader = xmlReaderForIO(&Utf8Feed::read, &Utf8Feed::close, &feed, "intermediate.xml", "UTF-8",
                                             XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!reader) {
        check.problems << QStringLiteral("XML の読み取りを開始できません。");
        return check;
    }
    QStringList problems;
    xmlTextReaderSetStructuredErrorHandler(reader, collect, &problems);
    if (xmlTextReaderSchemaValidate(reader, QFile::encodeName(schemaPath).constData()) != 0) {
        xmlFreeTextReader(reader);
        check.problems << QStringLiteral("スキーマを読み込めません。%1").arg(schemaPath);
        check.problems << problems;
        return check;
    }
    // Errors of the parser itself (a file that is not well-formed) come through the
    // global handler, the schema's through the reader's.
    xmlSetStructuredErrorFunc(&problems, collect);
    int result = 1;
    while ((result = xmlTextReaderRead(reader)) == 1) {
    }
    const bool valid = result == 0 && xmlTextReaderIsValid(reader) == 1;
    // The handler points at the local problems list and must not outlast this call.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeTextReader(reader);
    // After a read error the parser's complaints only follow from the cut-off input, so the read
    // error is reported alone.
    if (result != 0 && feed.readError.isEmpty())
        problems << QStringLiteral("XML として完結していません（途中で終わっているか、壊れています）。");
    if (!feed.readError.isEmpty()) {
        check.problems << QStringLiteral("中間ファイルを読み込めません。%1: %2").arg(path, feed.readError);
        return check;
    }
    check.checked = true;
    // Any collected message makes the file invalid, even when the reader calls it valid.
    check.valid = valid && problems.isEmpty();
    check.problems = problems;
    if (!check.valid && check.problems.isEmpty())
        check.problems << QStringLiteral("スキーマに合っていません。");
    return check;
}
