// Long texts on the wire: skUpdateText stores a text, skTextInfo asks for
// stored ones. Which user may read or replace the texts of an item is the
// item's subsystem's business: each registers an Access for its kind of
// item (TextOwner) when it registers its handlers. A kind with no Access
// lets only the text's last writer read or replace it.
#pragma once

#include "server/storage/texts.h"

#include <functional>

namespace tavik::server {

class Server;

namespace texts {

struct Access
{
    // The text is bound to its item (row.typeId, row.pid).
    std::function<bool(Server &, qint32 userId, const TextRow &row)> mayRead;
    std::function<bool(Server &, qint32 userId, const TextRow &row)> mayWrite;
};

void setAccess(qint32 typeId, Access access);

} // namespace texts
} // namespace tavik::server
