// Short messages in the database: every message is kept, and a delivery
// row for each recipient until that recipient acknowledges it (at once when
// online, after the next login otherwise).
#pragma once

#include "database.h"

#include "protocol/records_work.h"

#include <QList>

#include <optional>

namespace tavik::server {

struct OutgoingMessage
{
    TCBMsg msg; // id filled by storeBatch
    qint32 fromId = 0;
    QList<qint32> owed; // recipients owed a delivery: all of them
};

// A recipient acknowledged a message (skDelMsg).
struct MessageAck
{
    qint32 userId = 0;
    qint32 messageId = 0;
};

class MessageStore
{
public:
    explicit MessageStore(Database &db) : db_(db) {}

    // Stores the messages and their owed deliveries, and removes the
    // acknowledged deliveries, in one transaction; fills in the messages'
    // ids. False (nothing changed) on failure.
    bool storeBatch(QList<OutgoingMessage> &batch, const QList<MessageAck> &acks = {});
    // Messages owed to the user, oldest first.
    bool owedTo(qint32 userId, QList<TCBMsg> *out);

private:
    Database &db_;
};

} // namespace tavik::server
