/*
 * Rewrites the input in place while checking it character by character; an empty field is
 * Acceptable, not Intermediate.
 */
#include "components/DigitsValidator.h"

QValidator::State DigitsValidator::validate(QString &input, int &) const
{
    for (QChar &c : input) {
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) // '０' to '９'
            c = QChar(u'0' + (c.unicode() - 0xFF10));
        else if (c < u'0' || c > u'9')
            return Invalid;
    }
    return Acceptable;
}
