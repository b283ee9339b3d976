// Long texts on the wire: skUpdateText stores a text, skTextInfo asks for
// stored ones. Which user may read or replace the texts of an item is the
// item's subsystem's business: each registers an Access for its kind of
// item (TextOwner) when it registers its handlers. A kind with no Access
// lets only the text's last writer read or replace it.
#pragma once

#include "server/server.h"
#include "server/storage/texts.h"

#include <functional>
#include <optional>

namespace tavik::server {

namespace texts {

struct Access
{
    // The text is bound to its item (row.typeId, row.pid).
    std::function<bool(Server &, qint32 userId, const TextRow &row)> mayRead;
    std::function<bool(Server &, qint32 userId, const TextRow &row)> mayWrite;
};

// The texts of an item are read by whoever may read the item and replaced
// by whoever may change it; get() finds the item a text belongs to.
template <typename Row>
Access itemAccess(std::optional<Row> (*get)(Server &, qint32 itemId),
                  bool (*mayRead)(const Directory &, const AccountRow &reader, const Row &),
                  bool (*mayChange)(qint32 userId, const Row &))
{
    return Access{
        [get, mayRead](Server &server, qint32 userId, const TextRow &text) {
            const AccountRow *reader = server.directory().account(userId);
            const auto row = get(server, text.pid);
            return reader && row && mayRead(server.directory(), *reader, *row);
        },
        [get, mayChange](Server &server, qint32 userId, const TextRow &text) {
            const auto row = get(server, text.pid);
            return row && mayChange(userId, *row);
        },
    };
}

void setAccess(qint32 typeId, Access access);

} // namespace texts
} // namespace tavik::server
