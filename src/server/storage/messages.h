// Short messages in the database: every message is kept, and a delivery
// row for each recipient who was offline until that recipient acknowledges
// it after the next login.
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
    QList<qint32> offline; // recipients owed a delivery
};

class MessageStore
{
public:
    explicit MessageStore(Database &db) : db_(db) {}

    // Stores the messages and their owed deliveries in one transaction and
    // fills in their ids; false (nothing stored) on failure.
    bool storeBatch(QList<OutgoingMessage> &batch);
    // Messages owed to the user, oldest first.
    bool owedTo(qint32 userId, QList<TCBMsg> *out);
    // The user has the message; false when nothing was owed.
    bool acknowledge(qint32 userId, qint32 messageId);

private:
    Database &db_;
};

} // namespace tavik::server
