// The one FTP client of attachments: libcurl on a worker thread of its own.
// Operations are queued and run one after the other on one connection that
// stays open between them (as long as the server keeps it); each ends with
// finished() on the thread that owns the client. Downloads go to a temporary
// file beside the target that replaces it only once the file is complete.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tavik {

struct FtpAccount
{
    QString host;
    int port = 21;
    QString user;
    QString password;
    QString path; // the attachment folder, from the root of the account
    bool passive = true;
};

enum class FtpJob { Login, Size, Upload, Download, Quit };

struct FtpOutcome
{
    quint64 id = 0;
    FtpJob job = FtpJob::Login;
    bool ok = false;
    bool aborted = false;  // abort() ended it
    bool linkOpen = false; // the connection is still there afterwards
    qint64 size = -1;      // Size: the server's size; Download: the server's size before the transfer
    qint64 moved = 0;      // bytes transferred
    QString remoteName;
    QString localPath;
    QString error; // libcurl's words, for the log
};

struct FtpTimeouts
{
    int connectMs = 10000;
    int responseSeconds = 30;
    // A transfer that moves nothing for this long has stalled.
    int stallSeconds = 60;
};

class FtpClient : public QObject
{
    Q_OBJECT
public:
    explicit FtpClient(QObject *parent = nullptr);
    ~FtpClient() override;

    // Used by the next connection; the open one is kept (disconnectLink()).
    void setAccount(const FtpAccount &account);
    FtpAccount account() const;
    void setPassive(bool passive);
    void setTimeouts(const FtpTimeouts &t);

    // The connection is open, as far as the last operation knows.
    bool connected() const { return m_connected; }
    // Operations queued or running.
    int pending() const { return m_pending; }

    // Connects and logs in when not connected, then changes to the folder.
    quint64 login();
    quint64 querySize(const QString &remoteName);
    quint64 upload(const QString &localPath, const QString &remoteName);
    // expectedSize, when not negative, is the size the item announces: a
    // server copy of another size fails without moving a byte. Compared in
    // the 32 bits an item's size field holds.
    quint64 download(const QString &remoteName, const QString &localPath, qint64 expectedSize = -1);
    // Ends the running operation and drops the queued ones (each reports
    // finished() with aborted set).
    void abort();
    // QUIT after the running operation; the next operation connects anew.
    void disconnectLink();

Q_SIGNALS:
    // A connection was made and the login went through.
    void linkOpened();
    // The connection is gone: quit, dropped by the server or broken.
    void linkClosed();
    // A data transfer starts; total is what the server announced (-1: nothing).
    void transferBegun(quint64 id, tavik::FtpJob job, qint64 total);
    void progressed(quint64 id, qint64 done, qint64 total);
    void finished(const tavik::FtpOutcome &outcome);

private:
    struct Worker;
    quint64 queue(FtpJob job, const QString &remote, const QString &local, qint64 expected = -1);
    void deliver(const FtpOutcome &outcome, bool linkWasOpened);

    std::unique_ptr<Worker> m_worker;
    bool m_connected = false;
    int m_pending = 0;
    quint64 m_nextId = 1;
};

} // namespace tavik

Q_DECLARE_METATYPE(tavik::FtpOutcome)
