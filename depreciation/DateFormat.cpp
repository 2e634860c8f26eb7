/*
 * Scans the pattern once from left to right: quoted text is copied, and a run of one letter forms
 * a token whose length picks the output form. Year, month, day and weekday come from QDate, while
 * era names and era years go through an ICU calendar and formatter kept per thread. When ICU
 * cannot supply them, the name is empty and the year 0. The entry points replace an invalid date
 * before any lookup.
 */
#include "DateFormat.h"

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QDate ZeroDate(1899, 12, 30);
// Julian day of 1 January 1970, where ICU's millisecond count starts.
constexpr qint64 UnixEpochJulianDay = 2440588;

// ICU's Japanese imperial calendar and a formatter of its era names, built once per
// thread: the schedules format many dates in a row. Dates are placed in UTC so that
// the local time zone never moves them to another day.
struct JapaneseCalendar {
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::SimpleDateFormat> eraFormat;

    JapaneseCalendar()
    {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale("ja_JP@calendar=japanese");
        // createInstance takes ownership of the zone it gets, and getGMT returns a shared one,
        // hence the clone.
        calendar.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
        if (U_FAILURE(status))
            calendar.reset();
        // ICU calls do nothing when status already holds a failure, so without this reset a failed
        // calendar would also cost the formatter.
        status = U_ZERO_ERROR;
        eraFormat = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"GGGG"), locale, status);
        if (U_FAILURE(status))
            eraFormat.reset();
        else
            eraFormat->setTimeZone(*icu::TimeZone::getGMT());
    }

    static UDate millisOf(QDate date)
    {
        // Midnight UTC of the day: 2 January 1970 is Julian day 2440589 and gives 86400000.0.
        return double(date.toJulianDay() - UnixEpochJulianDay) * 86400000.0;
    }

    // Era year of the date; false when ICU cannot place it.
    bool eraYearOf(QDate date, int &year)
    {
        if (!calendar)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(millisOf(date), status);
        year = calendar->get(UCAL_YEAR, status);
        return U_SUCCESS(status);
    }

    QString eraNameOf(QDate date)
    {
        if (!eraFormat)
            return {};
        icu::UnicodeString text;
        eraFormat->format(millisOf(date), text);
        return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
    }
};

JapaneseCalendar &japaneseCalendar()
{
    // setTime changes the calendar, so threads must not share one instance.
    thread_local JapaneseCalendar instance;
    return instance;
}

QString eraName(QDate date)
{
    return japaneseCalendar().eraNameOf(date);
}

int eraYear(QDate date)
{
    int year = 0;
    return japaneseCalendar().eraYearOf(date, year) ? year : 0;
}

QString zeroPadded(int n, int width)
{
    // The precision pads with zeros but never cuts: 5 at width 2 gives "05", 123 stays "123".
    return width > 1 ? QString::asprintf("%.*d", width, n) : QString::number(n);
}

// Monday comes first, matching QDate::dayOfWeek (1 to 7) less one.
const char16_t *const WeekdayShort[] = {u"月", u"火", u"水", u"木", u"金", u"土", u"日"};

} // namespace

QString FormatDateTime(QStringView format, QDate date)
{
    if (!date.isValid())
        date = ZeroDate;
    QString out;
    out.reserve(format.size() + 8);
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = format.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the pattern; i then lands past the end and the
            // loop stops.
            const qsizetype end = close < 0 ? format.size() : close;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar lower = c.toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == lower)
            ++run;
        switch (lower.unicode()) {
        case u'y':
            // Three or more letters give four digits: 2024 becomes "24" for "yy" and "2024" for
            // "yyy".
            out += run <= 2 ? zeroPadded(date.year() % 100, 2) : zeroPadded(date.year(), 4);
            break;
        case u'm':
            out += run <= 2 ? zeroPadded(date.month(), int(run)) : QString::number(date.month()) + u"月"_s;
            break;
        case u'd':
            if (run <= 2)
                out += zeroPadded(date.day(), int(run));
            else
                out += QString::fromUtf16(WeekdayShort[date.dayOfWeek() - 1]) + (run >= 4 ? u"曜日"_s : u""_s);
            break;
        case u'g': {
            const QString name = eraName(date);
            out += run == 1 ? name.left(1) : name;
            break;
        }
        case u'e':
            out += zeroPadded(eraYear(date), run >= 2 ? 2 : 1);
            break;
        default:
            // Copied from the pattern itself, not from lower, so the original case survives.
            out += format.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

QString ScheduleEraName(QDate date)
{
    return eraName(date.isValid() ? date : ZeroDate);
}

int ScheduleEraYear(QDate date)
{
    return eraYear(date.isValid() ? date : ZeroDate);
}
