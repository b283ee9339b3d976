// The receive thread: reads every packet the server sends and runs its
// handler on the UI thread, waiting until the handler returns, so a record is
// never overwritten while it is in use. The heartbeat answer alone is handled
// here: it only stores a tick.
#pragma once

#include <QThread>

#include <atomic>
#include <memory>

namespace tavik {

class Connection;
class Session;

class TClientHandleThread : public QThread
{
    Q_OBJECT
public:
    TClientHandleThread(std::shared_ptr<Connection> connection, Session *session);
    ~TClientHandleThread() override;

    // UI thread: no handler runs after this returns, and the socket is shut
    // down so a blocked read ends. Never waits for the thread.
    void stop();
    bool stopping() const { return m_stop.load(); }

protected:
    void run() override;

private:
    std::shared_ptr<Connection> m_connection;
    Session *m_session;
    std::atomic<bool> m_stop{false};
};

} // namespace tavik
