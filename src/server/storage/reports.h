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

// Conditions a report query can put into SQL; the text conditions are
// applied by the caller.
struct ReportFilter
{
    rows::DaySpan logDates;
    std::optional<qint32> typeId;
    std::optional<qint32> weekSeq;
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
    bool find(const ReportFilter &filter, QList<ReportRow> *out);

private:
    bool select(const QString &where, const QVariantList &values, QList<ReportRow> *out);
    Database &db_;
};

} // namespace tavik::server
