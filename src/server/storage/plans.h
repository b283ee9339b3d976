// Work plans in the database.
#pragma once

#include "database.h"
#include "rows.h"

#include "protocol/records_work.h"

#include <QList>
#include <QVariantList>

#include <array>
#include <optional>

namespace tavik::server {

struct PlanRow
{
    // As stored: DeptName is empty, FromName and ToName are the names at
    // creation, OverDay is 0; isNew is whether the assignee has seen it.
    TCBPlan plan;
    qint32 fromDeptId = 0;
    qint32 toDeptId = 0;
    bool touched = false; // the assignee has acted on it
};

// An EndDate below this (1996-01-01) is no date: the plan was never
// finished, or finished before dates were kept.
constexpr double NoEndDateBefore = 35065;

// How far a question about plans reaches: the asker's own plans only, or
// also those of their department, of their department and every department
// below it, or every plan.
using PlanReach = rows::Reach;

// Conditions of a plan query or of the statistics; an empty text or an
// unset value is not used. Texts match as exact, case-sensitive substrings
// of the current names in the directory tables and of the stored texts.
struct PlanConditions
{
    PlanReach reach;
    // Whether plans the asker (or a department in reach) issued count too,
    // or only those they received.
    bool issuedToo = true;
    QString fromName, toName, fromDeptName, toDeptName, title;
    // Plan, do, check and action texts: found in the stored preview or
    // anywhere in the long text.
    std::array<QString, 4> stages;
    struct Days
    {
        double first = 0;
        double last = 0;
    };
    std::optional<Days> begin, due, end;
    std::optional<qint64> theDay, dayHours;
    std::optional<qint32> quality, status, priority;
    struct Span
    {
        qint32 first = 0;
        qint32 last = 0;
    };
    // Whole days overdue and finished early (see overDays and aheadDays of
    // the plan handlers), as of today.
    std::optional<Span> overDays, aheadDays;
    double today = 0;
};

// Counts of one department and assignee: plans by status and by quality.
struct PlanTally
{
    qint32 deptId = 0;
    qint32 personId = 0;
    QString storedToName; // the assignee's name on the first of these plans
    qint32 notStarted = 0, doing = 0, done = 0, paused = 0, all = 0;
    qint32 overdueDone = 0, overdueOpen = 0;
    std::array<qint32, 7> quality{}; // grades 1 to 6; anything else counts as 0
    qint64 score = 0;
};

class PlanStore
{
public:
    explicit PlanStore(Database &db) : db_(db) {}

    // Stores a new plan under the next id (plan.id is ignored); returns it.
    std::optional<qint32> add(const PlanRow &row);
    std::optional<PlanRow> plan(qint32 id);
    // Writes every column of an existing plan; false when it is gone.
    bool update(const PlanRow &row);
    bool remove(qint32 id);

    // Plans matching a condition built by the caller from fixed SQL text
    // with '?' placeholders for every outside value, in id order, at most
    // limit of them. The condition may use the table alias p.
    std::optional<QList<PlanRow>> select(const QString &where, const QVariantList &values, int limit);

    // Plans matching the conditions in id order, at most limit of them.
    std::optional<QList<PlanRow>> find(const PlanConditions &c, int limit);
    // One tally per receiving department and assignee of the matching
    // plans, in no particular order.
    std::optional<QList<PlanTally>> tally(const PlanConditions &c);

private:
    Database &db_;
};

} // namespace tavik::server
