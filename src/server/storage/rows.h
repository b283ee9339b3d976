// What the stores of work items share: texts that are never stored as NULL,
// WHERE clauses built from optional conditions, and reading the rows of one
// SELECT.
#pragma once

#include "database.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tavik::server::rows {

// Columns are NOT NULL: an empty text is stored as one.
inline QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// A range of day numbers, both ends inclusive; a missing end is open.
struct DaySpan
{
    std::optional<double> from, to;
};

// The terms of a WHERE clause, joined by AND, with their values in order.
class Conditions
{
public:
    void add(const QString &term, const QVariant &value)
    {
        terms_ << term;
        values_ << value;
    }
    template <typename T>
    void addIf(const std::optional<T> &value, const QString &term)
    {
        if (value)
            add(term, *value);
    }
    void addSpan(const QString &column, const DaySpan &span)
    {
        addIf(span.from, column + QStringLiteral(" >= ?"));
        addIf(span.to, column + QStringLiteral(" <= ?"));
    }
    QString sql() const
    {
        return terms_.isEmpty() ? QStringLiteral("1 = 1") : terms_.join(QLatin1String(" AND "));
    }
    const QVariantList &values() const { return values_; }

private:
    QStringList terms_;
    QVariantList values_;
};

// Deletes the row of table (a name of ours) with this id; false when there
// was none.
inline bool removeById(Database &db, const QString &table, qint32 id)
{
    QSqlQuery q = db.query();
    return db.exec(q, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), {id}) &&
           q.numRowsAffected() == 1;
}

// Runs a SELECT and reads each row of its answer with read().
template <typename Row>
bool select(Database &db, const QString &sql, const QVariantList &values, Row (*read)(const QSqlQuery &),
            QList<Row> *out)
{
    QSqlQuery q = db.query();
    q.setForwardOnly(true);
    if (!db.exec(q, sql, values))
        return false;
    out->clear();
    while (q.next())
        out->append(read(q));
    return true;
}

} // namespace tavik::server::rows
