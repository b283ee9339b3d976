// skStateChanged: a user's own presence text, passed on to everyone online.
#include "handlers.h"

#include "server/server.h"
#include "server/session.h"

namespace tavik::server {

namespace {

void onStateChanged(Session &s, const TCBStateChanged &change)
{
    if (!s.requireLogin())
        return;
    // A user changes only their own state, whatever ID the record names.
    TCBStateChanged out;
    out.ID = s.userId();
    out.State = change.State.trimmed();
    out.IsAutoState = change.IsAutoState;
    if (out.State.isEmpty())
        return;
    Server &server = s.server();
    server.directory().setState(out.ID, out.State);
    // The sender too: its own display follows the server's confirmation.
    server.broadcast(packet(skStateChanged, out));
}

} // namespace

void registerPresenceHandlers(Registry &registry)
{
    registry.handlers.on<TCBStateChanged>(skStateChanged, &onStateChanged);
}

} // namespace tavik::server
