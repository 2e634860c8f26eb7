/*
 * Folds text to full width through an ICU transliterator, and measures, cuts and trims text.
 * terminalColumns() and leftColumns() both take their widths from columnsOf(), so a change there
 * alters counting and cutting together.
 */
#include "TextWidth.h"

#include <QList>

#include <unicode/uchar.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace platform {

QString toFullWidth(const QString &text)
{
    // Transliterators are not thread-safe; each thread keeps its own.
    thread_local std::unique_ptr<icu::Transliterator> widen = [] {
        UErrorCode err = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance("Halfwidth-Fullwidth", UTRANS_FORWARD, err));
        return U_FAILURE(err) ? nullptr : std::move(t);
    }();
    // Creation is attempted once per thread. If ICU failed then, that thread gets its texts back
    // unfolded.
    if (!widen)
        return text;
    // The half-width voiced marks become combining marks, so that composing afterwards
    // joins them with their kana.
    QString marked = text;
    // "ｶﾞ" is U+FF76 U+FF9E; it becomes U+30AB U+3099 after widening, and form C makes that the
    // single character U+30AC.
    marked.replace(QChar(0xFF9E), QChar(0x3099)).replace(QChar(0xFF9F), QChar(0x309A));
    icu::UnicodeString s(reinterpret_cast<const UChar *>(marked.utf16()), int32_t(marked.size()));
    widen->transliterate(s);
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length()).normalized(QString::NormalizationForm_C);
}

namespace {

int columnsOf(char32_t c)
{
    const auto category = u_charType(UChar32(c));
    // U+200B is a format character, which the two mark categories do not cover.
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || c == 0x200B)
        return 0;
    const auto width = u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

} // namespace

int terminalColumns(QStringView text)
{
    int columns = 0;
    for (const char32_t c : text.toUcs4())
        columns += columnsOf(c);
    return columns;
}

QString leftColumns(const QString &text, int columns)
{
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[end], text[end + 1]) : text[end].unicode();
        used += columnsOf(c);
        // "aあい" cut to 4 columns: 1, then 3, then 5 is too many, so "aあ" remains. A combining mark
        // adds 0 and stays with the character before it.
        if (used > columns)
            break;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

QString stripBlanks(const QString &text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\u3000'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // In a text of blanks alone begin reaches end, the second loop does nothing and the result is
    // empty.
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace platform
