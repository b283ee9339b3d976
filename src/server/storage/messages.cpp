/*
 * Saves outgoing short messages and the inbox rows that record which recipients are still owed
 * each one, and lists a user's owed messages back as TCBMsg records. storeBatch does all its
 * inserts and deletes inside one db_.transaction call and stops at the first statement that fails;
 * owedTo only reads. The INSERT and the SELECT name the same twelve message fields, so a field
 * added to one belongs in the other and in both value lists.
 */
#include "messages.h"

#include "rows.h"

#include <QSqlQuery>
#include <QVariant>

namespace tavik::server {

using rows::text;

bool MessageStore::storeBatch(QList<OutgoingMessage> &batch, const QList<MessageAck> &acks)
{
    // Nothing to write: succeeds without starting a transaction.
    if (batch.isEmpty() && acks.isEmpty())
        return true;
    const bool ok = db_.transaction([&] {
        QSqlQuery insert = db_.query();
        // RETURNING id yields a one-row result holding the new message's id, reached below through
        // next().
        if (!insert.prepare(QStringLiteral(
                "INSERT INTO messages (from_id, from_obj, type_id, to_obj, send_date, title, content, "
                "plan_id, "
                "log_id, true_file_name, file_name, file_size) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                "RETURNING id")))
            return false;
        QSqlQuery owe = db_.query();
        if (!owe.prepare(QStringLiteral("INSERT INTO message_inbox (user_id, message_id) VALUES (?, ?)")))
            return false;
        for (OutgoingMessage &o : batch) {
            const TCBMsg &m = o.msg;
            const QVariantList values{o.fromId,       text(m.FromObj),      m.TypeID,         m.toObj,
                                      m.SendDateTime, text(m.Title),        text(m.Content),  m.Planid,
                                      m.Logid,        text(m.TrueFileName), text(m.FileName), m.FileSize};
            for (int i = 0; i < values.size(); ++i)
                insert.bindValue(i, values.at(i));
            // Any failure returns false from the lambda, which abandons the rest of the batch.
            if (!insert.exec() || !insert.next())
                return false;
            o.msg.id = insert.value(0).toInt();
            // Releases the result row so the same prepared insert can run again for the next
            // message.
            insert.finish();
            // The inbox primary key is (user_id, message_id), so a recipient listed twice in owed
            // fails this insert and with it the whole batch.
            for (qint32 user : std::as_const(o.owed)) {
                owe.bindValue(0, user);
                owe.bindValue(1, o.msg.id);
                if (!owe.exec())
                    return false;
            }
        }
        // Acknowledgements are removed after the new messages are in. A pair with no inbox row
        // deletes nothing and still counts as success.
        if (!acks.isEmpty()) {
            QSqlQuery done = db_.query();
            if (!done.prepare(
                    QStringLiteral("DELETE FROM message_inbox WHERE user_id = ? AND message_id = ?")))
                return false;
            for (const MessageAck &a : acks) {
                done.bindValue(0, a.userId);
                done.bindValue(1, a.messageId);
                if (!done.exec())
                    return false;
            }
        }
        return true;
    });
    return ok;
}

bool MessageStore::owedTo(qint32 userId, QList<TCBMsg> *out)
{
    QSqlQuery q = db_.query();
    q.setForwardOnly(true);
    if (!db_.exec(
            q,
            QStringLiteral("SELECT m.id, m.from_obj, m.type_id, m.to_obj, m.send_date, m.title, m.content, "
                           "m.plan_id, m.log_id, m.true_file_name, m.file_name, m.file_size "
                           "FROM message_inbox i JOIN messages m ON m.id = i.message_id "
                           "WHERE i.user_id = ? ORDER BY m.id"),
            {userId}))
        return false;
    // out is cleared only once the query has run, so a failed query leaves it as it was.
    out->clear();
    while (q.next()) {
        TCBMsg m;
        m.id = q.value(0).toInt();
        m.FromObj = q.value(1).toString();
        m.TypeID = q.value(2).toInt();
        m.toObj = q.value(3).toInt();
        m.SendDateTime = q.value(4).toDouble();
        m.Title = q.value(5).toString();
        m.Content = q.value(6).toString();
        m.Planid = q.value(7).toInt();
        m.Logid = q.value(8).toInt();
        m.TrueFileName = q.value(9).toString();
        m.FileName = q.value(10).toString();
        m.FileSize = q.value(11).toInt();
        out->append(m);
    }
    return true;
}

} // namespace tavik::server
