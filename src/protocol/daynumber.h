// Dates on the wire: days since 1899-12-30 as a double, the fraction being
// the time of day, read and written in local time.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tavik::daynumber {

QDateTime toDateTime(double day);
double fromDateTime(const QDateTime &when);
double fromDate(QDate date);
QDate toDate(double day);

// "yyyy-MM-dd"
QString formatD(double day);
// "yyyy-MM-dd hh:mm:ss", or the date alone when the time is midnight.
QString formatDT(double day);

} // namespace tavik::daynumber
