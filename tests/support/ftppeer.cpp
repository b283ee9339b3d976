/*
 * Starts a pyftpdlib server as a child Python process and reports on it. start() sets the account
 * root, which is a folder inside the peer's temporary directory when none is given, and runs the
 * embedded script with root, user, password and rate as arguments. It then reads the port the
 * script prints as its first line. Each failure returns the object with the port left at 0 and a
 * reason in m_whyNot, so callers check isReady() rather than a null pointer. stop() kills the
 * process and the destructor calls it.
 */
#include "ftppeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

#include <sys/prctl.h>

namespace tavik::test {

namespace {

// The Debian package python3-pyftpdlib installs into the system Python.
constexpr auto kPython = "/usr/bin/python3";

// Binding port 0 lets the system choose the port, which is printed and flushed before serving
// begins; start() reads exactly that line.
const char *const kServer = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
root, user, password, rate = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm='elradfmwMT')
class Handler(FTPHandler):
    pass
Handler.authorizer = authorizer
Handler.banner = 'tavik test peer'
Handler.auth_failed_timeout = 0
if rate > 0:
    class Dtp(ThrottledDTPHandler):
        read_limit = rate
        write_limit = rate
    Handler.dtp_handler = Dtp
logging.basicConfig(level=logging.DEBUG, stream=sys.stderr)
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

} // namespace

std::unique_ptr<FtpPeer> FtpPeer::start(const Options &options)
{
    std::unique_ptr<FtpPeer> peer(new FtpPeer);
    peer->m_options = options;
    peer->m_root = options.root;
    if (peer->m_root.isEmpty()) {
        peer->m_root = peer->m_dir.filePath(QStringLiteral("root"));
        QDir().mkpath(peer->m_root);
    }
    // This is checked before starting, so a missing interpreter gives a readable reason instead of
    // a process error.
    if (!QFileInfo(QString::fromLatin1(kPython)).isExecutable()) {
        peer->m_whyNot = QStringLiteral("no /usr/bin/python3 (scripts/setup installs python3-pyftpdlib)");
        return peer;
    }
    QProcess &p = peer->m_process;
    // The log goes to a file: a full pipe would stop the server.
    p.setStandardErrorFile(peer->m_dir.filePath(QStringLiteral("peer.log")));
    p.setProgram(QString::fromLatin1(kPython));
    p.setArguments({QStringLiteral("-c"), QString::fromLatin1(kServer), peer->m_root, options.user,
                    options.password, QString::number(options.rateLimit)});
    // The server goes with us, however we end (a crash, a kill).
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.start();
    if (!p.waitForStarted(10000)) {
        peer->m_whyNot = p.errorString();
        return peer;
    }
    // The first line is the port it listens on.
    QDeadlineTimer deadline(20000);
    // The time left is kept at 1 ms or more, and the loop ends once a whole line is buffered, the
    // process stops, or 20 s pass.
    while (!p.canReadLine() && p.state() == QProcess::Running && !deadline.hasExpired())
        p.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    bool ok = false;
    const quint16 port = p.readLine().trimmed().toUShort(&ok);
    // A missing line, an early exit and a non-numeric line all end up here; the reason carries the
    // server's log.
    if (!ok || port == 0) {
        peer->m_whyNot = QStringLiteral("pyftpdlib did not start: ") + peer->log();
        return peer;
    }
    peer->m_port = port;
    return peer;
}

FtpPeer::~FtpPeer()
{
    stop();
}

QString FtpPeer::log()
{
    QFile f(m_dir.filePath(QStringLiteral("peer.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void FtpPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace tavik::test
