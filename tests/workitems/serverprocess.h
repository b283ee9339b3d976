// A tavik-server on 127.0.0.1 with a fresh demo organisation, for tests
// that run whole clients against it.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace tavik::test {

// Runs tavik-server as a child process and parses its port from its output. The destructor stops
// the process, so a test cannot leave it running.
class ServerProcess
{
public:
    explicit ServerProcess(const QString &db) : m_db(db)
    {
        // Merging stderr into stdout lets start() look for the "listening" line in one stream.
        m_p.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~ServerProcess() { stop(); }

    // Creates the demo organisation in db; true when that worked.
    static bool initDemo(const QString &db, const QString &password)
    {
        QProcess init;
        init.start(QStringLiteral(TAVIK_SERVER), {QStringLiteral("--db"), db, QStringLiteral("--init-demo"),
                                                  QStringLiteral("--demo-password"), password});
        // False on a time-out after 60 s as well as on a non-zero exit code.
        return init.waitForFinished(60000) && init.exitCode() == 0;
    }

    // Port 0 picks a free port.
    bool start(quint16 port = 0)
    {
        m_p.start(QStringLiteral(TAVIK_SERVER), {QStringLiteral("--db"), m_db, QStringLiteral("--listen"),
                                                 QStringLiteral("127.0.0.1:%1").arg(port)});
        // Output is collected into m_log until the listening line appears, and the port is taken
        // from it, so port 0 yields the port actually chosen. start() fails once 10 s pass with no
        // new output or the process ends.
        const QRegularExpression ready(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        while (m_p.waitForReadyRead(10000)) {
            m_log += QString::fromUtf8(m_p.readAll());
            const auto match = ready.match(m_log);
            if (match.hasMatch()) {
                m_port = quint16(match.captured(1).toUInt());
                return true;
            }
        }
        return false;
    }
    void stop()
    {
        if (m_p.state() == QProcess::NotRunning)
            return;
        // Asks the server to stop, and kills it if it has not finished within 15 s.
        m_p.terminate();
        if (!m_p.waitForFinished(15000))
            m_p.kill();
        m_p.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    // Appends any output not read yet, so the log also covers output after start() returned.
    QString log()
    {
        m_log += QString::fromUtf8(m_p.readAll());
        return m_log;
    }

private:
    QString m_db;
    QProcess m_p;
    QString m_log;
    quint16 m_port = 0;
};

} // namespace tavik::test
