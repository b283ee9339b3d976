// Work diary entries in the database. The author's name comes from the
// directory when an entry is sent out.
#pragma once

#include "database.h"
#include "rows.h"

#include "protocol/records_work.h"

#include <QList>

#include <optional>

namespace tavik::server {

// A diary query: the asker and the conditions, matched as exact,
// case-sensitive substrings; an empty text or an unset value is not used.
struct DiaryQuery
{
    rows::Reach reach;  // of the asker, whose id and department it holds
    qint32 levelId = 0; // the asker's
    rows::DaySpan workDates;
    QString title, remark;
    QString userName; // the author's login name or name
    // The content condition as stored bytes: the entries whose content
    // holds these bytes, a wider set than those whose text holds the
    // condition's characters, which the caller checks.
    QByteArray contentBytes;
};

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
    // entries of the reader's department and the entries for superiors by
    // those of a lower level than levelId in the reader's department or one
    // below it (nobody's, for a levelId of 0 or less).
    bool candidatesFor(qint32 readerId, qint32 deptId, qint32 levelId, QList<TCBWork> *out);
    // The first limit entries the query finds that the asker may read and
    // takes part in or has in reach, by work date: their own, those shown
    // to them as a superior, and the public and department entries of the
    // departments in reach.
    bool find(const DiaryQuery &query, int limit, QList<TCBWork> *out);

private:
    bool select(const QString &where, const QVariantList &values, QList<TCBWork> *out);
    Database &db_;
};

} // namespace tavik::server
