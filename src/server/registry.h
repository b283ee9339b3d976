// What each subsystem plugs into the server: a handler per packet kind and
// hooks that run at login and when a logged-in connection ends. Every
// subsystem has one registration function (handlers/*.cpp) called by
// registerAll().
#pragma once

#include "protocol/protocol.h"

#include <QByteArrayView>

#include <array>
#include <functional>
#include <vector>

namespace tavik::server {

class Session;

class HandlerTable
{
public:
    using Raw = std::function<void(Session &, QByteArrayView)>;

    // fn gets the decoded record. It must start with its own "logged in?"
    // check (session.requireLogin()), as the login handler starts with the
    // opposite one.
    template <codec::RecordType R>
    void on(quint8 kind, void (*fn)(Session &, const R &))
    {
        Q_ASSERT(recordSize(Direction::FromClient, kind) == RecordTraits<R>::Size);
        table_[kind] = [fn](Session &s, QByteArrayView bytes) {
            R r;
            if (decode(bytes, r))
                fn(s, r);
        };
    }
    // A kind that carries no record.
    void onBare(quint8 kind, void (*fn)(Session &))
    {
        Q_ASSERT(recordSize(Direction::FromClient, kind) == 0);
        table_[kind] = [fn](Session &s, QByteArrayView) { fn(s); };
    }
    bool has(quint8 kind) const { return bool(table_[kind]); }

    // Runs the kind's handler. A kind with no handler yet closes a connection
    // that is not logged in and is ignored otherwise.
    void dispatch(Session &session, quint8 kind, QByteArrayView record) const;

private:
    std::array<Raw, 256> table_;
};

// Runs when a login is accepted, in the turn the user goes online, so that
// the user's own items it reads and what is held back for the user never
// overlap. It must send only through session.sendSeries() or
// session.enqueue(), never session.stream(): the directory is still on its
// way, and what it sends queues behind it and before anything held back.
using LoginHook = std::function<void(Session &)>;
// Runs after a logged-in connection has ended and its user is offline.
using LogoutHook = std::function<void(qint32 userId)>;

struct Registry
{
    HandlerTable handlers;
    std::vector<LoginHook> afterLogin;
    std::vector<LogoutHook> afterLogout;
};

// Fills the registry with every subsystem's handlers and hooks.
void registerAll(Registry &registry);

} // namespace tavik::server
