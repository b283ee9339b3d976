/*
 * Turns report records into text (period titles, period names, tree node text, result rows) and
 * decides what an opened report allows. logMode picks a mode from the author, the user's level,
 * the score and the report's age, and controlsOf turns that mode into the window's control states.
 * longText and logQueryRecord build the records sent to the server, and sortByDate orders result
 * rows.
 */
#include "reportrules.h"

#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <algorithm>

namespace tavik::reports {

QString zerostr(int n)
{
    QString s = QString::number(n);
    // 7 gives "07"; 12 stays "12", and -5 stays "-5" since it already has two characters.
    if (s.size() < 2)
        s.prepend(QLatin1Char('0'));
    return s;
}

int Qstr(int month)
{
    if (month >= 1 && month <= 3)
        return 1;
    if (month >= 4 && month <= 6)
        return 2;
    if (month >= 10 && month <= 12)
        return 4;
    return 3;
}

QString periodTitle(qint32 typeId, QDate date)
{
    if (!date.isValid())
        return {};
    const QString y = zerostr(date.year());
    switch (typeId) {
    case pWeek:
        // The ISO week number with the calendar year of the date: the last
        // days of December may fall in week 1, the first of January in 53.
        return QStringLiteral("W-") + y + zerostr(date.weekNumber());
    case pMonth:
        return QStringLiteral("M-") + y + zerostr(date.month());
    case pQuarter:
        // For August, Qstr(8) is 3, so 2006-08-04 gives "Q-200603".
        return QStringLiteral("Q-") + y + zerostr(Qstr(date.month()));
    case pYear:
        return QStringLiteral("Y-") + y;
    default:
        return QStringLiteral("D-") + y + zerostr(date.month()) + zerostr(date.day());
    }
}

QString periodText(qint32 typeId)
{
    switch (typeId) {
    case pWeek:
        return QStringLiteral("周工作报告");
    case pMonth:
        return QStringLiteral("月工作报告");
    case pYear:
        return QStringLiteral("年工作报告");
    case pQuarter:
        return QStringLiteral("季工作报告");
    default:
        return QStringLiteral("日工作报告");
    }
}

QString logNodeText(const TCBLogSub &r)
{
    return QLatin1Char('(') + r.UserName + QLatin1Char(')') + r.Title.trimmed() + QLatin1Char('(') +
           periodText(r.TypeID) + QLatin1Char(')') + daynumber::formatD(r.LogDate);
}

LogMode logMode(const TCBLog &r, qint32 meId, qint32 meLevel, QDate today, bool dayLog)
{
    if (r.Logid == 0)
        return LogMode::New;
    const bool author = meId == r.UserID;
    // Level 3 reviews any report, and its own as ReviewOwn; the checks below apply only to other
    // levels.
    if (meLevel == 3)
        return author ? LogMode::ReviewOwn : LogMode::Review;
    if (!author)
        return LogMode::ReadOnly;
    if (r.Inte > 0)
        return LogMode::Locked;
    // With LogDate at day 100, today at day 104 gives 4 > 3 and locks; day 103 gives 3 and stays
    // editable. A true dayLog skips this check.
    if (r.TypeID == pDay && !dayLog && daynumber::fromDate(today) - r.LogDate > kDailyLockDays)
        return LogMode::Locked;
    return LogMode::Editable;
}

LogControls controlsOf(LogMode mode, qint32 inte)
{
    LogControls c;
    switch (mode) {
    case LogMode::New:
        c.deleteVisible = false;
        break;
    case LogMode::Editable:
        c.deleteVisible = true;
        break;
    case LogMode::Review:
    case LogMode::ReviewOwn:
        // Fields in order are period, texts, review, OK and delete: the review modes open only the
        // review box and show OK and delete.
        c = {false, false, true, true, true};
        break;
    case LogMode::ReadOnly:
        c = {false, false, true, false, false};
        break;
    case LogMode::Locked:
        c = {false, false, false, false, false};
        break;
    }
    // A scored report never shows delete, whatever the mode.
    if (inte > 0)
        c.deleteVisible = false;
    return c;
}

bool isReview(const TCBLog &r, qint32 meId, qint32 meLevel, const QString &comment)
{
    // A new report (Logid 0) is never a review; a level 3 author with an empty comment sends as
    // author.
    return r.Logid != 0 && (meId != r.UserID || (meLevel == 3 && !comment.isEmpty()));
}

TCBText longText(qint32 idc, qint32 fromId, qint32 typeId, qint32 pid, const QString &text, int maxBytes)
{
    TCBText t;
    t.id = idc;
    t.fromID = fromId;
    t.TypeID = typeId;
    t.Seq = 1;
    t.PID = pid;
    // Content is cut at maxBytes while Length counts the whole text, so Length can exceed Content.
    t.Content = gbk::encode(text, maxBytes);
    t.Length = gbk::byteLength(text);
    return t;
}

TCBLog logQueryRecord(const LogQuery &q)
{
    TCBLog r;
    // -1 marks no date limit; with a range, CreateDate carries the end at 23:59:59 so the whole
    // last day counts.
    r.LogDate = -1;
    if (q.dateRange) {
        r.LogDate = daynumber::fromDate(q.from);
        r.CreateDate = daynumber::fromDateTime(QDateTime(q.to, QTime(23, 59, 59)));
    }
    r.Title = q.Title;
    r.Content = q.Content;
    r.SumUp = q.SumUp;
    r.NextStep = q.NextStep;
    r.UserName = q.UserName;
    r.DeptName = q.DeptName;
    r.TypeID = q.TypeID;
    r.WeekSeq = q.WeekSeq;
    return r;
}

QStringList logColumns()
{
    return {QStringLiteral("日期"),       QStringLiteral("部门"), QStringLiteral("姓名"),
            QStringLiteral("标题"),       QStringLiteral("内容"), QStringLiteral("总结"),
            QStringLiteral("下一步计划"), QStringLiteral("类型"), QStringLiteral("第几周"),
            QStringLiteral("分数"),       QStringLiteral("意见"), QStringLiteral("领导")};
}

QStringList logRow(const TCBLog &r)
{
    // The record's content holds the first 255 bytes; Length may say fewer.
    const QByteArray bytes = gbk::encode(r.Content);
    // Length is clamped to the bytes present: with 255 bytes and Length 120 only the first 120 are
    // shown, and a negative Length shows nothing.
    const QString content = gbk::decode(bytes.left(qBound(0, r.Length, int(bytes.size()))));
    return {daynumber::formatD(r.LogDate),
            r.DeptName,
            r.UserName,
            r.Title,
            content,
            r.SumUp,
            r.NextStep,
            periodText(r.TypeID),
            QString::number(r.WeekSeq),
            QString::number(r.Inte),
            r.ReText,
            r.SayName};
}

void sortByDate(QList<TCBLog> &rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TCBLog &a, const TCBLog &b) { return a.LogDate < b.LogDate; });
}

} // namespace tavik::reports
