// The CP932 splitter and the 16-byte name fitter on arbitrary text: pieces never exceed
// their width (but for a double-byte character at width 1), never cut a character, and
// put together give the text back; a fitted name is always exactly 16 bytes.

#include "depreciation/ScheduleItems.h"
#include "export/MojiBunkatu.h"
#include "platform/Cp932.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int width = 1 + data[0] % 40;
    // The text as CP932 would hand it over, and once more as raw UTF-16 code units.
    const QString fromCp932 = cp932::decode(QByteArrayView(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    const QString fromUtf16(reinterpret_cast<const QChar *>(data + 1), qsizetype((size - 1) / 2));
    for (const QString &text : {fromCp932, fromUtf16}) {
        TMojiBunkatu split;
        split.SetTextByWidth(text, width);
        const QByteArray whole = cp932::encode(text);
        QByteArray joined;
        for (const QString &piece : split.Items()) {
            const QByteArray bytes = cp932::encode(piece);
            if (bytes.size() > width && !(width == 1 && bytes.size() == 2))
                __builtin_trap();
            joined += bytes;
        }
        if (joined != whole)
            __builtin_trap();
        if (cp932::byteLength(FitName16(text)) != 16)
            __builtin_trap();
    }
    return 0;
}
