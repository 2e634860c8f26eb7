#include "TextWidth.h"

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
    if (!widen)
        return text;
    // The half-width voiced marks become combining marks, so that composing afterwards
    // joins them with their kana.
    QString marked = text;
    marked.replace(QChar(0xFF9E), QChar(0x3099)).replace(QChar(0xFF9F), QChar(0x309A));
    icu::UnicodeString s(reinterpret_cast<const UChar *>(marked.utf16()), int32_t(marked.size()));
    widen->transliterate(s);
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length()).normalized(QString::NormalizationForm_C);
}

QString stripBlanks(const QString &text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\u3000'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace platform
