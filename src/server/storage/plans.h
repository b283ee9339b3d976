// Work plans in the database.
#pragma once

#include "database.h"

#include "protocol/records_work.h"

#include <QList>
#include <QVariantList>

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

    // "x contains y" in this database's dialect, for conditions.
    QString contains(const QString &column) const;

private:
    Database &db_;
};

} // namespace tavik::server
