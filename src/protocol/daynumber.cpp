/*
 * Converts between day numbers and Qt dates and times, and formats day numbers as text.
 */
#include "daynumber.h"

#include <cmath>

namespace tavik::daynumber {
namespace {

const QDate Epoch(1899, 12, 30);
constexpr qint64 MsPerDay = 86400000;

} // namespace

QDateTime toDateTime(double day)
{
    // Rejects NaN, infinities and magnitudes over three million days with an invalid QDateTime,
    // which formatDT turns into an empty string.
    if (!std::isfinite(day) || std::fabs(day) > 3.0e6)
        return {};
    // Before the epoch the whole part counts backwards but the fraction still
    // runs forwards from midnight: -1.25 is 1899-12-29 06:00.
    const double whole = std::trunc(day);
    const double frac = std::fabs(day - whole);
    const QDate date = Epoch.addDays(qint64(whole));
    // Clamped to the last millisecond so that a fraction rounding up to a whole day, such as
    // 0.9999999999, stays on the same date.
    const qint64 ms = qBound<qint64>(0, qint64(std::llround(frac * MsPerDay)), MsPerDay - 1);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QDate toDate(double day)
{
    return toDateTime(day).date();
}

double fromDate(QDate date)
{
    return date.isValid() ? double(Epoch.daysTo(date)) : 0.0;
}

double fromDateTime(const QDateTime &when)
{
    if (!when.isValid())
        return 0.0;
    const double whole = fromDate(when.date());
    const double frac = double(when.time().msecsSinceStartOfDay()) / double(MsPerDay);
    // Mirrors toDateTime: 1899-12-29 06:00 gives a whole part of -1 and a fraction of 0.25, hence
    // -1.25.
    return whole >= 0 ? whole + frac : whole - frac;
}

QString formatD(double day)
{
    return toDate(day).toString(QStringLiteral("yyyy-MM-dd"));
}

QString formatDT(double day)
{
    const QDateTime dt = toDateTime(day);
    if (!dt.isValid())
        return {};
    if (dt.time().msecsSinceStartOfDay() == 0)
        return dt.toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace tavik::daynumber
