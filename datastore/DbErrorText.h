#pragma once
// Japanese explanations of Firebird status codes, for the error report and its log.

#include <QString>
#include <cstdint>
#include <exception>

/// The explanation of a Firebird status code (with the SQL code where the meaning
/// depends on it), in full-width parentheses; " " (one blank) for any other code.
QString DbErrorText(std::intptr_t iscCode, int sqlCode);

/// What a user reads of a failure: for a database error "IBXエラーコード:" with its
/// status code and, on the next line, the Japanese explanation (a general one for a
/// code without its own); the engine's own English text goes to the error log only.
/// For any other error its own text.
QString DbErrorUserText(const std::exception &error);
