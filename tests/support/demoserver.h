// A tavik-server on 127.0.0.1 over a database of its own with the demo
// organisation, for tests that run whole clients against it. It is stopped
// gracefully (SIGTERM), so its clients are told the server stopped.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace tavik::test {

class DemoServer
{
public:
    // program: the tavik-server binary; db: its database file.
    DemoServer(const QString &program, const QString &db) : m_program(program), m_db(db)
    {
        m_p.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~DemoServer() { stop(); }
    DemoServer(const DemoServer &) = delete;
    DemoServer &operator=(const DemoServer &) = delete;

    // Creates the demo organisation in the database, every account with
    // password; true when that worked.
    bool initDemo(const QString &password)
    {
        QProcess init;
        init.start(m_program, {QStringLiteral("--db"), m_db, QStringLiteral("--init-demo"),
                               QStringLiteral("--demo-password"), password});
        return init.waitForFinished(60000) && init.exitStatus() == QProcess::NormalExit &&
               init.exitCode() == 0;
    }

    // Listens on 127.0.0.1:port (0 picks a free port); true once it says so.
    bool start(quint16 port = 0)
    {
        m_log.clear();
        m_port = 0;
        m_p.start(m_program, {QStringLiteral("--db"), m_db, QStringLiteral("--listen"),
                              QStringLiteral("127.0.0.1:%1").arg(port)});
        const QRegularExpression ready(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        while (m_p.waitForReadyRead(15000)) {
            m_log += QString::fromUtf8(m_p.readAll());
            const auto match = ready.match(m_log);
            if (match.hasMatch()) {
                m_port = quint16(match.captured(1).toUInt());
                return true;
            }
        }
        return false;
    }

    // Waits until the server's output shows text, serving the caller's
    // events meanwhile.
    bool waitForLog(const QString &text, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!log().contains(text)) {
            if (deadline.hasExpired())
                return false;
            m_p.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
        return true;
    }

    void stop()
    {
        if (m_p.state() == QProcess::NotRunning)
            return;
        m_p.terminate();
        if (!m_p.waitForFinished(15000))
            m_p.kill();
        m_p.waitForFinished(5000);
    }

    quint16 port() const { return m_port; }
    QString log()
    {
        m_log += QString::fromUtf8(m_p.readAll());
        return m_log;
    }

private:
    QString m_program;
    QString m_db;
    QProcess m_p;
    QString m_log;
    quint16 m_port = 0;
};

} // namespace tavik::test
