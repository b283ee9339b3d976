// The rules of bulletins that need no window: the node text of the bulletin
// strip, the reminder time of day, the receivers list (at most 16 ids), the
// reminder moment typed in the bulletin window, the query record and the
// result rows.
#pragma once

#include "protocol/protocol.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavik::bulletins {

// Audience (TypeID) as the radio buttons write it.
enum Audience : qint32 { aEverybody = 0, aPersons = 1, aDepartments = 3 };

// At most this many receivers are taken.
inline constexpr int kMaxReceivers = 16;

// Title "(" HintDate as date and time " 发布人:" FromName " 责任人:" WhoName ")".
QString boardNodeText(const TCBBoardSub &r);

// The reminder's time of day in whole seconds; 0 (midnight) means none.
int reminderSecond(double hintDate);
// Whether a bulletin with this reminder pops up at now (time of day only).
bool reminderDue(double hintDate, QTime now);

// The receivers chosen in the picker, in its order.
struct Receiver
{
    qint32 id = 0;
    QString name;
};
struct Receivers
{
    QString ToList; // ",12,37,5," or empty
    QString names;  // "张三,李四"
    int count = 0;
    bool overflow = false; // more than kMaxReceivers were ticked
};
Receivers buildToList(const QList<Receiver> &picked);

// The reminder typed as a date and a time text; an invalid time gives now.
double hintDateOf(QDate date, const QString &timeText, const QDateTime &now);

struct BoardQuery
{
    bool dateRange = false;
    QDate from;
    QDate to;
    QString WhoName, FromName, Title; // as typed; blanks around are stripped
};
TCBBoardCon boardQueryRecord(const BoardQuery &q);

QStringList boardColumns();
QStringList boardRow(const TCBBoardSub &r);

} // namespace tavik::bulletins
