#pragma once
// Named parameters in SQL text.

#include <QString>
#include <QStringList>

namespace rdr::fb {

/// SQL text with ":NAME" parameters turned into "?" markers.
struct PositionalSql
{
    QString sql;       ///< text with "?" in place of each ":NAME"
    QStringList names; ///< upper-cased name of each marker, in order; a name may repeat
};

/// Rewrites ":NAME" parameters (a letter or "_" after the colon, then letters, digits,
/// "_" and "$") to "?" markers. Text inside string literals, quoted identifiers and
/// comments is left alone.
PositionalSql toPositional(QStringView sql);

} // namespace rdr::fb
