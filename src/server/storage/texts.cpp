/*
 * Keeps the long texts of work items in the long_texts table for TextStore. A text is first put as
 * pending, with pid 0, under the author's negative provisional id. bindPending later copies
 * pending texts onto an item as rows with provisional_id 0 and seq 1, 2 and so on, and only such
 * bound rows are read, replaced or removed by the other methods. The in-memory lost_ set remembers
 * each author, type and provisional id whose put failed, so a bind that names one fails rather
 * than storing an empty text.
 */
#include "texts.h"

#include <QSqlQuery>
#include <QVariant>

namespace tavik::server {

namespace {

// Content longer than LongTextCapacity bytes is cut to that length before it is stored.
QByteArray capped(const QByteArray &content)
{
    return content.left(LongTextCapacity);
}

// A blob is bound as bytes even when empty (never NULL).
QVariant blob(const QByteArray &bytes)
{
    return QVariant(bytes.isNull() ? QByteArray("") : bytes);
}

TextRow readText(const QSqlQuery &q)
{
    TextRow t;
    t.id = q.value(0).toInt();
    t.typeId = q.value(1).toInt();
    t.pid = q.value(2).toInt();
    t.seq = q.value(3).toInt();
    t.fromId = q.value(4).toInt();
    t.content = q.value(5).toByteArray();
    return t;
}

const QString TextColumns = QStringLiteral("id, type_id, pid, seq, from_id, content");

} // namespace

// Only negative provisional ids are taken, because 0 marks a bound text.
bool TextStore::putPending(qint32 authorId, qint32 provisionalId, qint32 typeId, const QByteArray &content)
{
    if (provisionalId >= 0)
        return false;
    const bool kept = db_.transaction([&] {
        QSqlQuery q = db_.query();
        // Deleting any earlier text under the same key first keeps one pending row per author,
        // type and provisional id.
        if (!db_.exec(q,
                      QStringLiteral("DELETE FROM long_texts WHERE from_id = ? AND provisional_id = ? AND "
                                     "type_id = ? AND pid = 0"),
                      {authorId, provisionalId, typeId}))
            return false;
        // The count covers all of the author's pending texts, of every type.
        if (!db_.exec(
                q, QStringLiteral("SELECT COUNT(*) FROM long_texts WHERE from_id = ? AND provisional_id < 0"),
                {authorId}) ||
            !q.next())
            return false;
        const int held = q.value(0).toInt();
        // At the cap, the oldest rows are removed so that the author holds MaxPending after the
        // insert: held equal to MaxPending deletes one row, and held two above it deletes three.
        if (held >= MaxPending &&
            !db_.exec(q,
                      QStringLiteral("DELETE FROM long_texts WHERE id IN (SELECT id FROM long_texts WHERE "
                                     "from_id = ? AND provisional_id < 0 ORDER BY id LIMIT ?)"),
                      {authorId, held - MaxPending + 1}))
            return false;
        return db_.exec(q,
                        QStringLiteral("INSERT INTO long_texts (type_id, pid, seq, from_id, provisional_id, "
                                       "content) VALUES (?, 0, 0, ?, ?, ?)"),
                        {typeId, authorId, provisionalId, blob(capped(content))});
    });
    // A failed put marks the key as lost until a later put of it succeeds or dropPending runs.
    if (kept)
        lost_.erase({authorId, typeId, provisionalId});
    else
        lost_.insert({authorId, typeId, provisionalId});
    return kept;
}

std::optional<QList<qint32>> TextStore::bindPending(qint32 authorId, qint32 typeId, qint32 pid,
                                                    const QList<qint32> &provisionalIds)
{
    // A single lost key refuses the whole bind before anything is written.
    for (const qint32 provisional : provisionalIds) {
        if (lost_.count({authorId, typeId, provisional}))
            return std::nullopt;
    }
    QList<qint32> ids;
    const bool ok = db_.transaction([&] {
        for (int i = 0; i < provisionalIds.size(); ++i) {
            const qint32 provisional = provisionalIds[i];
            QByteArray content("");
            QSqlQuery q = db_.query();
            // A non-negative id, or a pending text that is no longer there (for instance one
            // removed at the cap), is bound as an empty text.
            if (provisional < 0) {
                if (!db_.exec(q,
                              QStringLiteral("SELECT content FROM long_texts WHERE from_id = ? AND "
                                             "provisional_id = ? AND type_id = ? AND pid = 0"),
                              {authorId, provisional, typeId}))
                    return false;
                if (q.next())
                    content = q.value(0).toByteArray();
            }
            // The bound row gets seq i + 1, so the texts keep the order of provisionalIds; the
            // pending row itself stays in place.
            if (!db_.exec(
                    q,
                    QStringLiteral("INSERT INTO long_texts (type_id, pid, seq, from_id, provisional_id, "
                                   "content) VALUES (?, ?, ?, ?, 0, ?) RETURNING id"),
                    {typeId, pid, i + 1, authorId, blob(content)}) ||
                !q.next())
                return false;
            ids << q.value(0).toInt();
        }
        return true;
    });
    if (!ok)
        return std::nullopt;
    return ids;
}

bool TextStore::dropPending(qint32 authorId)
{
    // The first element of each lost_ key is the author id.
    for (auto it = lost_.begin(); it != lost_.end();)
        it = std::get<0>(*it) == authorId ? lost_.erase(it) : std::next(it);
    QSqlQuery q = db_.query();
    return db_.exec(q, QStringLiteral("DELETE FROM long_texts WHERE from_id = ? AND provisional_id < 0"),
                    {authorId});
}

std::optional<TextRow> TextStore::text(qint32 id)
{
    QSqlQuery q = db_.query();
    // A zero or negative id is refused without a query, and pending rows are never returned here.
    if (id <= 0 ||
        !db_.exec(q,
                  QStringLiteral("SELECT ") + TextColumns +
                      QStringLiteral(" FROM long_texts WHERE id = ? AND provisional_id = 0"),
                  {id}) ||
        !q.next())
        return std::nullopt;
    return readText(q);
}

std::optional<QList<TextRow>> TextStore::textsOf(qint32 typeId, qint32 pid)
{
    QSqlQuery q = db_.query();
    q.setForwardOnly(true);
    if (!db_.exec(q,
                  QStringLiteral("SELECT ") + TextColumns +
                      QStringLiteral(" FROM long_texts WHERE type_id = ? AND pid = ? AND provisional_id = 0 "
                                     "ORDER BY seq, id"),
                  {typeId, pid}))
        return std::nullopt;
    QList<TextRow> out;
    while (q.next())
        out << readText(q);
    return out;
}

// from_id becomes the new author; false when the id is missing or the text is still pending.
bool TextStore::replace(qint32 id, qint32 authorId, const QByteArray &content)
{
    QSqlQuery q = db_.query();
    return db_.exec(q,
                    QStringLiteral("UPDATE long_texts SET content = ?, from_id = ? WHERE id = ? AND "
                                   "provisional_id = 0"),
                    {blob(capped(content)), authorId, id}) &&
           q.numRowsAffected() == 1;
}

// Deletes every bound text of the item, and succeeds even when there are none.
bool TextStore::removeItem(qint32 typeId, qint32 pid)
{
    QSqlQuery q = db_.query();
    return db_.exec(
        q, QStringLiteral("DELETE FROM long_texts WHERE type_id = ? AND pid = ? AND provisional_id = 0"),
        {typeId, pid});
}

} // namespace tavik::server
