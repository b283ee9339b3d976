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

// SQL text with the values of its '?' marks, in the order they appear.
struct Sql
{
    QString text;
    QVariantList values;

    Sql &add(const QString &t, const QVariantList &v = {})
    {
        text += t;
        values += v;
        return *this;
    }
    Sql &add(const Sql &other) { return add(other.text, other.values); }
};

// "column contains the value", exactly and case-sensitively: instr() and
// position() take no pattern characters, so '%' and '_' in a condition are
// plain text, and both compare text as characters and bytes as bytes.
inline QString contains(bool sqlite, const QString &column)
{
    return sqlite ? QStringLiteral("instr(%1, ?) > 0").arg(column)
                  : QStringLiteral("position(? in %1) > 0").arg(column);
}

// "the stored GBK bytes in column hold the text's bytes from a character
// boundary on" (gbksearch.h); the value is the text as GBK bytes.
inline QString gbkContains(const QString &column)
{
    return QStringLiteral("gbk_contains(%1, ?)").arg(column);
}

// The ids of a department and of those below it, with one '?' mark for the
// department; a parent cycle ends the walk, and a department that does not
// exist gives none.
inline QString departmentAndBelow()
{
    return QStringLiteral("(WITH RECURSIVE below(id) AS (SELECT id FROM departments WHERE id = ? "
                          "UNION SELECT d.id FROM departments d JOIN below b ON d.parent_id = "
                          "b.id WHERE d.id <> d.parent_id) SELECT id FROM below)");
}

// How far a user's queries reach beyond the items they take part in.
struct Reach
{
    enum Kind { Own, Department, DepartmentAndBelow, Everything };
    Kind kind = Own;
    qint32 userId = 0;
    qint32 departmentId = 0;
};

// "the department in column lies within the reach".
inline Sql departmentInReach(const QString &column, const Reach &r)
{
    switch (r.kind) {
    case Reach::Everything:
        return Sql().add(QStringLiteral("1 = 1"));
    case Reach::DepartmentAndBelow:
        return Sql().add(column + QStringLiteral(" IN ") + departmentAndBelow(), {r.departmentId});
    case Reach::Department:
        return Sql().add(column + QStringLiteral(" = ?"), {r.departmentId});
    case Reach::Own:
        break;
    }
    return Sql().add(QStringLiteral("1 = 0"));
}

// The terms of a WHERE clause, joined by AND, with their values in order.
// Every value from outside is bound, never written into the text.
class Conditions
{
public:
    explicit Conditions(bool sqlite) : sqlite_(sqlite) {}

    void add(const Sql &term) { terms_ << term; }
    void add(const QString &term, const QVariantList &values) { terms_ << Sql().add(term, values); }
    template <typename T>
    void addIf(const std::optional<T> &value, const QString &term)
    {
        if (value)
            add(term, {*value});
    }
    void addSpan(const QString &column, const DaySpan &span)
    {
        addIf(span.from, column + QStringLiteral(" >= ?"));
        addIf(span.to, column + QStringLiteral(" <= ?"));
    }
    // column contains the text; an empty text is no condition.
    void addContains(const QString &column, const QVariant &text)
    {
        if (!isEmpty(text))
            add(contains(column), {text});
    }
    // The person in idColumn has the text in their login name or name.
    void addPerson(const QString &idColumn, const QString &text)
    {
        if (!text.isEmpty())
            add(idColumn + QStringLiteral(" IN (SELECT x.id FROM employees x WHERE ") +
                    contains(QStringLiteral("x.login_name")) + QStringLiteral(" OR ") +
                    contains(QStringLiteral("x.name")) + QLatin1Char(')'),
                {text, text});
    }
    // The department in idColumn has the text in its name.
    void addDepartment(const QString &idColumn, const QString &text)
    {
        if (!text.isEmpty())
            add(idColumn + QStringLiteral(" IN (SELECT x.id FROM departments x WHERE ") +
                    contains(QStringLiteral("x.name")) + QLatin1Char(')'),
                {text});
    }

    QString contains(const QString &column) const { return rows::contains(sqlite_, column); }

    Sql sql() const
    {
        Sql out;
        if (terms_.isEmpty())
            return out.add(QStringLiteral("1 = 1"));
        for (qsizetype i = 0; i < terms_.size(); ++i)
            out.add((i ? QStringLiteral(" AND (") : QStringLiteral("(")) + terms_[i].text + QLatin1Char(')'),
                    terms_[i].values);
        return out;
    }

private:
    static bool isEmpty(const QVariant &v)
    {
        return v.typeId() == QMetaType::QByteArray ? v.toByteArray().isEmpty() : v.toString().isEmpty();
    }

    bool sqlite_;
    QList<Sql> terms_;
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
