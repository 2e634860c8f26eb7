#pragma once
// Japanese explanations of Firebird status codes, for the error report and its log.

#include <QString>
#include <cstdint>

/// The explanation of a Firebird status code (with the SQL code where the meaning
/// depends on it), in full-width parentheses; " " (one blank) for any other code.
QString DbErrorText(std::intptr_t iscCode, int sqlCode);

/// What a user reads of a database error, the one form every box uses: the status code
/// followed by its explanation; the database client's own (English) message only for a
/// code the table does not explain.
QString DbErrorUserText(std::intptr_t iscCode, int sqlCode, const QString &message);
