#include "clienthandlethread.h"

#include "connection.h"
#include "receiveloop.h"
#include "session.h"

#include "protocol/protocol.h"

#include <cstring>

namespace tavik {
namespace {

// Reads what the socket has (at least one byte at a time) into a buffer and
// serves exact-length reads from it.
class SocketSource : public ByteSource
{
public:
    explicit SocketSource(Connection &c) : m_c(c), m_buf(Capacity, Qt::Uninitialized) {}
    bool readExact(char *data, qsizetype size) override
    {
        if (m_ended)
            return false;
        while (m_end - m_pos < size) {
            if (m_pos > 0) {
                std::memmove(m_buf.data(), m_buf.constData() + m_pos, size_t(m_end - m_pos));
                m_end -= m_pos;
                m_pos = 0;
            }
            const qsizetype n = m_c.readSome(m_buf.data() + m_end, Capacity - m_end);
            if (n <= 0) {
                // What is left of a record cut off by the end is never read.
                m_ended = true;
                return false;
            }
            m_end += n;
        }
        std::memcpy(data, m_buf.constData() + m_pos, size_t(size));
        m_pos += size;
        return true;
    }
    bool isOpen() const override { return !m_ended && (m_end > m_pos || m_c.isOpen()); }
    qsizetype buffered() const override { return m_end - m_pos; }

private:
    static constexpr qsizetype Capacity = 256 * 1024;
    Connection &m_c;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    bool m_ended = false;
};

// Hands records to the UI thread. Records that arrived together go over in
// one synchronous call, in order; the call returns when all are handled, so
// the batch buffer is never refilled while a handler reads it.
class HandOver : public PacketSink
{
public:
    HandOver(TClientHandleThread *thread, Session *session) : m_thread(thread), m_session(session) {}
    void heartbeatAnswer() override { m_session->storeHeartbeatAnswer(); }
    void record(quint8 kind, const char *data, int size) override
    {
        m_batch.append(char(kind));
        m_batch.append(data, size);
        if (m_batch.size() >= MaxBatch)
            flush();
    }
    void flush() override
    {
        if (m_batch.isEmpty())
            return;
        // The stop check runs on the UI thread, so nothing reaches a
        // logged-out session, not even the rest of a batch.
        QMetaObject::invokeMethod(
            m_session,
            [t = m_thread, s = m_session, &batch = m_batch] {
                const char *p = batch.constData();
                const char *end = p + batch.size();
                while (p < end && !t->stopping()) {
                    const auto kind = quint8(*p);
                    const int size = recordSize(Direction::FromServer, kind);
                    s->dispatch(kind, p + 1, size);
                    p += 1 + size;
                }
            },
            Qt::BlockingQueuedConnection);
        m_batch.resize(0); // keeps the capacity
    }

private:
    static constexpr qsizetype MaxBatch = 512 * 1024;
    TClientHandleThread *m_thread;
    Session *m_session;
    QByteArray m_batch;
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
