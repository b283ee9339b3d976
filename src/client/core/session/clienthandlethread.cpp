#include "clienthandlethread.h"

#include "connection.h"
#include "receiveloop.h"
#include "session.h"

namespace tavik {
namespace {

class SocketSource : public ByteSource
{
public:
    explicit SocketSource(Connection &c) : m_c(c) {}
    bool readExact(char *data, qsizetype size) override { return m_c.readExact(data, size); }
    bool isOpen() const override { return m_c.isOpen(); }

private:
    Connection &m_c;
};

class HandOver : public PacketSink
{
public:
    HandOver(TClientHandleThread *thread, Session *session) : m_thread(thread), m_session(session) {}
    void heartbeatAnswer() override { m_session->storeHeartbeatAnswer(); }
    void record(quint8 kind, const char *data, int size) override
    {
        // Synchronous: the buffer is reused for the next packet. The stop
        // check runs on the UI thread, so nothing reaches a logged-out session.
        QMetaObject::invokeMethod(
            m_session,
            [t = m_thread, s = m_session, kind, data, size] {
                if (!t->stopping())
                    s->dispatch(kind, data, size);
            },
            Qt::BlockingQueuedConnection);
    }

private:
    TClientHandleThread *m_thread;
    Session *m_session;
};

} // namespace

TClientHandleThread::TClientHandleThread(std::shared_ptr<Connection> connection, Session *session)
    : m_connection(std::move(connection)), m_session(session)
{}

TClientHandleThread::~TClientHandleThread()
{
    stop();
    wait();
}

void TClientHandleThread::stop()
{
    m_stop.store(true);
    if (m_connection)
        m_connection->shutdown();
}

void TClientHandleThread::run()
{
    {
        SocketSource source(*m_connection);
        HandOver sink(this, m_session);
        runReceiveLoop(source, sink, m_stop);
    }
    if (!m_stop.load()) {
        // The other side (or the network) closed the connection.
        const void *self = this;
        QMetaObject::invokeMethod(
            m_session, [s = m_session, self] { s->ClientTCPDisconnected(self); }, Qt::QueuedConnection);
    }
}

} // namespace tavik
