/*
 * Converts text between CP932 and UTF-8 with ICU and hands error messages to the Firebird engine.
 * Both public conversions go through one helper, which opens a pair of converters per call and
 * passes the text through UTF-16. Bad input ends in a std::runtime_error naming the kind of text,
 * while raiseError throws the engine's own exception type.
 */
#include "Udr.h"

#include <unicode/ucnv.h>

#include <memory>
#include <stdexcept>
#include <vector>

// Registers the routines of this module with the engine (once per module).
FB_UDR_IMPLEMENT_ENTRY_POINT

namespace rdr::udr {

namespace {

struct ConverterCloser
{
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openStrict(const char *name)
{
    UErrorCode err = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &err));
    if (U_FAILURE(err))
        throw std::runtime_error(std::string("no converter for ") + name);
    // By default ICU replaces what it cannot convert; stopping instead turns damaged text into an
    // error.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    return c;
}

std::string convert(const char *from, const char *to, std::string_view bytes, const char *what)
{
    if (bytes.empty())
        return {};
    // ICU's windows-31j is Microsoft's CP932 table, as the client uses.
    Converter in = openStrict(from);
    Converter out = openStrict(to);
    UErrorCode err = U_ZERO_ERROR;
    // Room to spare: 3 input bytes get 10 units.
    std::vector<UChar> u(bytes.size() * 2 + 4);
    int32_t ulen = ucnv_toUChars(in.get(), u.data(), int32_t(u.size()), bytes.data(), int32_t(bytes.size()), &err);
    if (U_FAILURE(err))
        throw std::runtime_error(std::string(what) + ": invalid byte sequence");
    // UTF-8 needs at most 3 bytes per UTF-16 unit, so 4 always suffice.
    std::string result(size_t(ulen) * 4 + 4, '\0');
    int32_t n = ucnv_fromUChars(out.get(), result.data(), int32_t(result.size()), u.data(), ulen, &err);
    if (U_FAILURE(err))
        throw std::runtime_error(std::string(what) + ": character cannot be converted");
    result.resize(size_t(n));
    return result;
}

} // namespace

std::string cp932ToUtf8(std::string_view bytes)
{
    return convert("windows-31j", "UTF-8", bytes, "Shift-JIS text");
}

std::string utf8ToCp932(std::string_view text)
{
    return convert("UTF-8", "windows-31j", text, "file name");
}

void raiseError(::Firebird::IStatus *status, const std::string &message)
{
    const ISC_STATUS vector[] = {isc_arg_gds, isc_random, isc_arg_string, ISC_STATUS(message.c_str()), isc_arg_end};
    throw ::Firebird::FbException(status, vector);
}

} // namespace rdr::udr
