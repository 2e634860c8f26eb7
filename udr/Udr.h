#pragma once
// Common header of the rdrendo_udr module: the UDR C++ framework with throwing status
// wrappers, text conversion and the error helper every routine uses.

#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper

#include <ibase.h>
#include <firebird/UdrCppEngine.h>

#include "firebird/FbRef.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace rdr::udr {

/// Character set ids of the messages the routines declare.
enum : unsigned { CsNone = 0, CsOctets = 1, CsAscii = 2, CsUtf8 = 4, CsSjis0208 = 5 };

/// CP932 (the databases' SJIS_0208 bytes) to UTF-8 and back; a byte sequence or a
/// character the other side cannot hold raises std::runtime_error.
std::string cp932ToUtf8(std::string_view bytes);
std::string utf8ToCp932(std::string_view text);

/// Throws a Firebird error carrying message (isc_random, readable in the client).
[[noreturn]] void raiseError(::Firebird::IStatus *status, const std::string &message);

/// Runs body; C++ exceptions other than Firebird's become Firebird errors with the
/// routine's name and the exception text instead of "Unrecognized C++ exception".
template <class F>
void guardRoutine(::Firebird::IStatus *status, const char *routine, F &&body)
{
    try {
        body();
    } catch (const ::Firebird::FbException &) {
        throw;
    } catch (const std::exception &e) {
        raiseError(status, std::string(routine) + ": " + e.what());
    } catch (...) {
        raiseError(status, std::string(routine) + ": unexpected failure");
    }
}

/// Owning holder of a Firebird interface (the access layer's, header only).
using ::rdr::fb::FbRef;

template <unsigned N>
std::string_view view(const ::Firebird::FbVarChar<N> &v)
{
    return std::string_view(v.str, v.length);
}

template <unsigned N>
void assign(::Firebird::FbVarChar<N> &v, std::string_view bytes)
{
    if (bytes.size() > N)
        throw std::runtime_error("result longer than " + std::to_string(N) + " bytes");
    v.length = static_cast<ISC_USHORT>(bytes.size());
    std::memcpy(v.str, bytes.data(), bytes.size());
}

} // namespace rdr::udr
