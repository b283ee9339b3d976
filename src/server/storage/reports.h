// Work reports in the database. Names (author, department) are not stored:
// they come from the directory when a report is sent out.
#pragma once

#include "database.h"
#include "rows.h"

#include "protocol/records_work.h"

#include <QList>

#include <optional>

namespace tavik::server {

struct ReportRow
{
    TCBLog log; // UserName and DeptName left empty
    qint32 reviewerId = 0;
};

// A report query: the asker's reach and the conditions, matched as exact,
// case-sensitive substrings; an empty text or an unset value is not used.
struct ReportQuery
{
    rows::Reach reach; // beyond the reports the asker wrote, received or reviewed
    rows::DaySpan logDates;
    std::optional<qint32> typeId;
    std::optional<qint32> weekSeq;
    QString title, content, sumUp, nextStep;
    QString userName; // the author's login name or name
    QString deptName; // the report's department
};

class ReportStore
{
public:
    explicit ReportStore(Database &db) : db_(db) {}

    // Stores a new report; returns its id.
    std::optional<qint32> insert(const TCBLog &log);
    // The author's fields of an existing report.
    bool updateByAuthor(const TCBLog &log);
    bool review(qint32 id, const QString &reText, qint32 inte, const QString &sayName, qint32 reviewerId);
    bool remove(qint32 id);
    std::optional<ReportRow> get(qint32 id);
    // Reports written by or sent to the user, oldest first.
    bool byOrTo(qint32 userId, QList<ReportRow> *out);
    // The first limit reports the query finds, by log date.
    bool find(const ReportQuery &query, int limit, QList<ReportRow> *out);

private:
    bool select(const QString &where, const QVariantList &values, QList<ReportRow> *out);
    Database &db_;
};

} // namespace tavik::server
