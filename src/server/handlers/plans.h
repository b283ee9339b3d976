// What the plan handlers (plans.cpp, planquery.cpp) share: who sees which
// plan, and a plan as clients get it.
#pragma once

#include "server/storage/plans.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSet>

namespace tavik::server {

class Server;
class Session;
struct ServerConfig;
struct AccountRow;

namespace plans {

// Plans a user oversees besides their own: everything (level 3), the own
// department and those below it (level 2), the own department (level 1),
// nothing (staff).
struct Oversight
{
    bool everything = false;
    QSet<qint32> departments;
};
Oversight oversightOf(Server &server, const AccountRow &user);
// The same as a condition for the plan store.
PlanReach reachOf(const AccountRow &user);

// Issuer, assignee, or someone overseeing the department that issued or
// received it.
bool mayView(Server &server, qint32 userId, const PlanRow &row);

// The working day that many working days after start; weekend days and the
// holidays of the calendar are not worked. At most ten years of working
// days are counted.
QDate dueDate(QDate start, quint32 days, const ServerConfig &config);
// The answer to a due-date question (skHoDay): the due date of a start given
// as a day number, as a day number. A start that is no number gets 0 (the
// empty date), one outside 1900-01-01 to 9999-12-31 its nearest end; the due
// date stays within that range too; negative day counts count as none.
double dueDay(double begin, qint32 days, const ServerConfig &config);

// Today's time as a day number.
double now();
// Whole days past the due date: at completion for a finished plan, today
// for an open one; never negative.
qint32 overDays(const TCBPlan &plan, double today);
// Whole days a finished plan was done before its due date.
qint32 aheadDays(const TCBPlan &plan);

// The record clients get: current names, the receiving department's name,
// days overdue.
TCBPlan forClient(Server &server, const PlanRow &row, double today);

// Sends a long list of packets as the client reads them.
void streamPackets(Session &session, QList<QByteArray> packets);

} // namespace plans
} // namespace tavik::server
