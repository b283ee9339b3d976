// Bulletins in the database. The publisher's name comes from the directory
// when a bulletin is sent out.
#pragma once

#include "database.h"
#include "rows.h"

#include "protocol/records_work.h"

#include <QList>

#include <optional>

namespace tavik::server {

struct BulletinRow
{
    TCBBoardMSG board; // FromName left empty
    qint32 deptId = 0; // the publisher's department when it was published
};

// A bulletin query: the asker and the conditions, matched as exact,
// case-sensitive substrings; an empty text or an unset value is not used.
struct BulletinQuery
{
    rows::Reach reach; // of the asker, whose id and department it holds
    rows::DaySpan hintDates;
    QString fromName; // the publisher's login name or name
    QString whoName;
    QString text; // in the title or the content
};

class BulletinStore
{
public:
    explicit BulletinStore(Database &db) : db_(db) {}

    std::optional<qint32> insert(const BulletinRow &row);
    bool updateByPublisher(const BulletinRow &row);
    bool remove(qint32 id);
    std::optional<BulletinRow> get(qint32 id);
    // Bulletins still valid at the moment now (created less than theDay
    // days before it), oldest first.
    bool validAt(double now, QList<BulletinRow> *out);
    // Bulletins whose validity ended after the moment after, up to and
    // including the moment upTo.
    bool endedBetween(double after, double upTo, QList<BulletinRow> *out);
    // The first limit bulletins the query finds that the asker receives or
    // has in reach, oldest first. The audience lists are those the server
    // wrote: ",id,id,", nothing else.
    bool find(const BulletinQuery &query, int limit, QList<BulletinRow> *out);
    // Every bulletin, oldest first.
    bool all(QList<BulletinRow> *out);

private:
    bool select(const QString &where, const QVariantList &values, QList<BulletinRow> *out);
    Database &db_;
};

} // namespace tavik::server
