// The rules of work reports that need no window: period titles and texts,
// the report tree's node text, who may do what with an opened report, the
// long text that travels beside a report, the query record and the rows of
// the result list.
#pragma once

#include "protocol/protocol.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace tavik::reports {

// Report periods (TypeID) as the radio buttons tag them.
enum Period : qint32 { pDay = 0, pWeek = 1, pMonth = 2, pYear = 3, pQuarter = 4 };

// n in decimal, with a "0" in front when that is shorter than 2 characters.
QString zerostr(int n);
// The quarter of a month: 1 to 3 give 1, 4 to 6 give 2, 10 to 12 give 4,
// anything else 3.
int Qstr(int month);
// "D-20060804", "W-200631" (ISO week, calendar year), "M-200608",
// "Q-200603", "Y-2006"; an unknown period titles as a day.
QString periodTitle(qint32 typeId, QDate date);
// "日工作报告" ... "季工作报告"; any other value "日工作报告".
QString periodText(qint32 typeId);
// "(" UserName ")" Title-trimmed "(" period text ")" LogDate.
QString logNodeText(const TCBLogSub &r);

// What a user may do with a report shown in the report window.
enum class LogMode {
    New,       // a report being written
    Review,    // a leader reviews someone's report
    ReviewOwn, // a leader's own report: review or send as author
    ReadOnly,  // someone else's, not a leader
    Locked,    // the author's, scored or an old daily report
    Editable,  // the author's
};
// Daily reports older than this (today minus LogDate) are locked for their author.
inline constexpr double kDailyLockDays = 3;
LogMode logMode(const TCBLog &r, qint32 meId, qint32 meLevel, QDate today, bool dayLog);

struct LogControls
{
    bool periodEnabled = true; // period buttons and the date
    bool textsEditable = true; // title, content, summary, next step
    bool reviewEditable = false;
    bool okVisible = true;
    bool deleteVisible = false;
};
LogControls controlsOf(LogMode mode, qint32 inte);

// OK in an opened report sends a review when the user is not its author,
// or is a leader who wrote a comment.
bool isReview(const TCBLog &r, qint32 meId, qint32 meLevel, const QString &comment);

// The long text of an item window (TypeID 2 reports, 3 bulletins): all of
// text up to maxBytes, Length its full length in bytes, Seq 1.
TCBText longText(qint32 idc, qint32 fromId, qint32 typeId, qint32 pid, const QString &text,
                 int maxBytes = 1800);

// The query of the report query dialog. Text boxes go in as typed.
struct LogQuery
{
    bool dateRange = false;
    QDate from;
    QDate to;
    QString Title, Content, SumUp, NextStep, UserName, DeptName;
    qint32 TypeID = -1; // -1: any period
    qint32 WeekSeq = 0;
};
TCBLog logQueryRecord(const LogQuery &q);

// The result list's columns and one report's row.
QStringList logColumns();
QStringList logRow(const TCBLog &r);
// Rows by date, earlier first; equal dates keep their arrival order.
void sortByDate(QList<TCBLog> &rows);

} // namespace tavik::reports
