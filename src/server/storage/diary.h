// Work diary entries in the database. The author's name comes from the
// directory when an entry is sent out.
#pragma once

#include "database.h"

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
    // Public entries and every entry by one of authors, oldest first: the
    // candidates a reader may see, to be narrowed by the visibility rule.
    bool publicOrBy(const QList<qint32> &authors, QList<TCBWork> *out);
    // Entries dated in the range (from -1: any date), oldest first.
    bool dated(std::optional<double> from, std::optional<double> to, QList<TCBWork> *out);

private:
    bool select(const QString &where, const QVariantList &values, QList<TCBWork> *out);
    Database &db_;
};

} // namespace tavik::server
