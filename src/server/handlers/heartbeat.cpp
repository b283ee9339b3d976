// skOnlineCheck: the client's heartbeat, answered with the kind byte alone.
#include "handlers.h"

#include "server/session.h"

namespace tavik::server {

namespace {

void onOnlineCheck(Session &s, const TCBOnLineCheck &)
{
    if (!s.requireLogin())
        return;
    // Seq is the client's echo of its own number; nothing to check against
    // that the connection does not already prove.
    s.post(packet(skOnlineCheck));
}

} // namespace

void registerSessionHandlers(Registry &registry)
{
    registry.handlers.on<TCBOnLineCheck>(skOnlineCheck, &onOnlineCheck);
}

} // namespace tavik::server
