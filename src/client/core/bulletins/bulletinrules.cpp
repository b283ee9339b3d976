/*
 * Helpers with no state for bulletins. They turn records into strip and list texts, reduce a
 * reminder moment to a time of day, and build the receivers field and the query record. HintDate
 * and the query dates are day numbers, converted through daynumber.
 */
#include "bulletinrules.h"

#include "protocol/daynumber.h"

#include <cmath>

namespace tavik::bulletins {

QString boardNodeText(const TCBBoardSub &r)
{
    return r.Title + QLatin1Char('(') + daynumber::formatDT(r.HintDate) + QStringLiteral(" 发布人:") +
           r.FromName + QStringLiteral(" 责任人:") + r.WhoName + QLatin1Char(')');
}

int reminderSecond(double hintDate)
{
    // NaN or infinite day numbers are not converted and count as no reminder.
    if (!std::isfinite(hintDate))
        return 0;
    const QTime t = daynumber::toDateTime(hintDate).time();
    // Only the time of day is kept, so a reminder at exactly midnight gives 0, the same as no
    // reminder.
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : 0;
}

bool reminderDue(double hintDate, QTime now)
{
    const int at = reminderSecond(hintDate);
    return at > 0 && now.isValid() && now.msecsSinceStartOfDay() / 1000 >= at;
}

Receivers buildToList(const QList<Receiver> &picked)
{
    Receivers out;
    QStringList ids;
    QStringList names;
    for (const Receiver &p : picked) {
        // The check comes before counting, so the 17th receiver sets overflow and it and all after
        // it are dropped, leaving count at 16.
        if (out.count == kMaxReceivers) {
            out.overflow = true;
            break;
        }
        ++out.count;
        ids << QString::number(p.id);
        names << p.name;
    }
    if (!ids.isEmpty())
        out.ToList = QLatin1Char(',') + ids.join(QLatin1Char(',')) + QLatin1Char(',');
    out.names = names.join(QLatin1Char(','));
    return out;
}

double hintDateOf(QDate date, const QString &timeText, const QDateTime &now)
{
    const QTime t = QTime::fromString(timeText.trimmed(), QStringLiteral("hh:mm:ss"));
    if (!date.isValid() || !t.isValid())
        return daynumber::fromDateTime(now);
    return daynumber::fromDateTime(QDateTime(date, t));
}

TCBBoardCon boardQueryRecord(const BoardQuery &q)
{
    TCBBoardCon r;
    // These two values are the ones that stay when dateRange is off; with a range both are
    // replaced by day numbers of from and to.
    r.BeginDate1 = -1;
    r.BeginDate2 = 0;
    if (q.dateRange) {
        r.BeginDate1 = daynumber::fromDate(q.from);
        r.BeginDate2 = daynumber::fromDate(q.to);
    }
    r.WhoName = q.WhoName.trimmed();
    r.FromName = q.FromName.trimmed();
    r.Title = q.Title.trimmed();
    return r;
}

QStringList boardColumns()
{
    return {QStringLiteral("日期"), QStringLiteral("责任人"), QStringLiteral("发布者"),
            QStringLiteral("标题")};
}

QStringList boardRow(const TCBBoardSub &r)
{
    return {daynumber::formatD(r.HintDate), r.WhoName, r.FromName, r.Title};
}

} // namespace tavik::bulletins
