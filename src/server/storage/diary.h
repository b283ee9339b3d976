// Work diary entries in the database. The author's name comes from the
// directory when an entry is sent out.
#pragma once

#include "database.h"
#include "rows.h"

#include "protocol/records_work.h"

#include <QList>

#include <optional>

namespace tavik::server {

class DiaryStore
{
public:
    explicit DiaryStore(Database &db) : db_(db) {}

    std::optional<qint32> insert(const TCBWork &work);
    bool updateByAuthor(const TCBWork &work);
    bool remove(qint32 id);
    std::optional<TCBWork> get(qint32 id);
    // The candidates a reader may see, oldest first, to be narrowed by the
    // visibility rule: public entries, the reader's own, the department
    // entries of the reader's department and every entry by one of authors.
    bool candidatesFor(qint32 readerId, qint32 deptId, const QList<qint32> &authors, QList<TCBWork> *out);
    // Entries dated in the range, oldest first.
    bool dated(const rows::DaySpan &workDates, QList<TCBWork> *out);

private:
    bool select(const QString &where, const QVariantList &values, QList<TCBWork> *out);
    Database &db_;
};

} // namespace tavik::server
