// The server's byte stream through the receive loop's framing and the
// session's handlers (login reply, directory batches, presence, query series),
// without a socket: the same dispatch path the receive thread feeds.
#include "directory/directory.h"
#include "directory/presence.h"
#include "directory/varnix.h"
#include "protocol/gbk.h"
#include "session/queryresults.h"
#include "session/receiveloop.h"
#include "session/session.h"

#include <QCoreApplication>

#include <cstring>

using namespace tavik;

namespace {

class MemorySource : public ByteSource
{
public:
    MemorySource(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool readExact(char *out, qsizetype n) override
    {
        if (size_t(n) > m_size - m_pos) {
            m_pos = m_size; // a record cut off by the end of the stream
            return false;
        }
        std::memcpy(out, m_data + m_pos, size_t(n));
        m_pos += size_t(n);
        return true;
    }
    bool isOpen() const override { return m_pos < m_size; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class Direct : public PacketSink
{
public:
    explicit Direct(Session &s) : m_s(s) {}
    void heartbeatAnswer() override { m_s.storeHeartbeatAnswer(); }
    void record(quint8 kind, const char *data, int size) override { m_s.dispatch(kind, data, size); }

private:
    Session &m_s;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_session";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    Varnix vars;
    vars.LoginName = QStringLiteral("zhang");
    Directory dir;
    Session session(vars, dir);
    Direct sink(session);
    MemorySource source(data, size);
    std::atomic<bool> stop{false};
    runReceiveLoop(source, sink, stop);

    // Whatever arrived must be displayable.
    for (const auto &e : dir.Employees()) {
        (void)presence::personNodeText(*e);
        (void)presence::nodeImageIndex(e->State);
    }
    if (dir.Me)
        (void)presence::fitStateLabel(*dir.Me, [](const QString &t) { return gbk::byteLength(t) > 12; });
    const QueryResults &q = session.queries();
    if (q.gaugeVisible() && (q.gaugePosition() < 0 || q.gaugePosition() > q.gaugeMax()))
        __builtin_trap();
    if (session.loginProgress() < 0 || session.loginProgress() > session.loginProgressMax())
        __builtin_trap();
    session.ClientLogout();
    return 0;
}
