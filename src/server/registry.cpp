/*
 * Runs the handler registered for a packet kind, drops a connection that sends an unhandled kind
 * before login, and logs a handler's exception instead of passing it on.
 */
#include "registry.h"

#include "session.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDispatch, "tavik.server.dispatch")

namespace tavik::server {

void HandlerTable::dispatch(Session &session, quint8 kind, QByteArrayView record) const
{
    // A quint8 kind (0 to 255) always indexes within the 256-entry table.
    const Raw &handler = table_[kind];
    if (!handler) {
        if (!session.requireLogin())
            return;
        qCDebug(lcDispatch) << "no handler for kind" << kind << "from user" << session.userId();
        return;
    }
    try {
        handler(session, record);
    } catch (const std::exception &e) {
        // A bad packet is dropped; it never takes the server down.
        qCWarning(lcDispatch) << "handler for kind" << kind << "failed:" << e.what();
    }
}

} // namespace tavik::server
