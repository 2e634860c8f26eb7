/*
 * Scans the SQL once from left to right and copies it out, swapping each named parameter for a
 * marker. Quoted text and comments are copied whole, so a colon inside them does not start a
 * parameter.
 */
#include "firebird/SqlParams.h"

namespace rdr::fb {

namespace {

// ASCII only; isLetter() alone would also accept accented letters.
bool isNameStart(QChar c)
{
    return c == u'_' || (c.unicode() < 128 && c.isLetter());
}

bool isNamePart(QChar c)
{
    return isNameStart(c) || c == u'$' || (c.unicode() < 128 && c.isDigit());
}

} // namespace

PositionalSql toPositional(QStringView sql)
{
    PositionalSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Literal or quoted identifier; a doubled quote stays inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // j is on the closing quote, or at n if the quote is never closed; qMin keeps the copy
            // inside the text.
            j = qMin(j + 1, n);
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            j = (j < 0) ? n : j;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype j = sql.indexOf(u"*/", i + 2);
            j = (j < 0) ? n : j + 2;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNamePart(sql[j]))
                ++j;
            // ":id = :ID" becomes "? = ?" and adds ID twice.
            out.names << sql.mid(i + 1, j - i - 1).toString().toUpper();
            out.sql += u'?';
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace rdr::fb
