#include "ftpclient.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcFtp, "tavik.attachments.ftp")

namespace tavik {

namespace {

// Large buffers keep a loopback or LAN transfer from being bound by the
// number of calls; curl's defaults are 16 KiB (receive) and 64 KiB (send).
constexpr long kReceiveBuffer = 512 * 1024;
constexpr long kSendBuffer = 512 * 1024;
constexpr auto kProgressEvery = std::chrono::milliseconds(50);

// Gives a whole temporary download the target's name, replacing a file of
// that name in one step (the user already agreed to overwrite it). A new
// file gets the usual permissions rather than the temporary file's
// owner-only ones; a replaced file keeps its own.
bool placeDownload(QTemporaryFile &file, const QString &target, QString *error)
{
    if (!file.flush()) {
        *error = file.errorString();
        return false;
    }
    const QFileInfo old(target);
    file.setPermissions(old.exists() ? old.permissions()
                                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                           QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(file.fileName()).toStdString(),
                            QFile::encodeName(target).toStdString(), ec);
    if (ec) {
        *error = QString::fromLocal8Bit(ec.message());
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

// Errors after which the connection is still there: the server refused one
// command, or the trouble was on our side of the transfer.
bool keepsLink(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_READ_ERROR:
        return true;
    default:
        return false;
    }
}

QByteArray folderUrl(const FtpAccount &a)
{
    QByteArray host = a.host.toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    // "%2F" makes the folder absolute: one CWD to "/" + path, as the
    // account's root sees it.
    QByteArray url = "ftp://" + host + ':' + QByteArray::number(a.port > 0 ? a.port : 21) + "/%2F";
    const QStringList parts = a.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts)
        url += QUrl::toPercentEncoding(p) + '/';
    return url;
}

} // namespace

struct FtpClient::Worker
{
    struct Job
    {
        quint64 id;
        FtpJob job;
        QString remote;
        QString local;
        qint64 expected = -1; // Download: the size the item announces (-1: none)
    };

    explicit Worker(FtpClient *owner) : owner(owner)
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        thread = std::thread([this] { run(); });
    }
    ~Worker()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        abortUpTo.store(std::numeric_limits<quint64>::max());
        cv.notify_all();
        thread.join();
    }

    void push(Job job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        cv.notify_all();
    }

    void run();
    void closeLink();
    FtpOutcome perform(const Job &job, const FtpAccount &account, const FtpTimeouts &t, bool *opened);
    CURL *prepare(const FtpAccount &account, const FtpTimeouts &t, const QByteArray &url);
    void post(std::function<void()> fn)
    {
        QMetaObject::invokeMethod(owner, std::move(fn), Qt::QueuedConnection);
    }
    bool aborting() const { return currentId <= abortUpTo.load(); }

    FtpClient *owner;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Job> jobs;
    bool stopping = false;
    FtpAccount account;
    FtpTimeouts timeouts;
    std::atomic<quint64> abortUpTo{0};

    // The worker's own.
    CURL *curl = nullptr;
    bool linked = false;
    quint64 currentId = 0;
    FtpJob currentJob = FtpJob::Login;
    std::chrono::steady_clock::time_point lastProgress;
    QFile *source = nullptr;
    QFile *target = nullptr;
    qint64 moved = 0;
    bool writeFailed = false;
    bool moving = false; // a data transfer runs (progress is reported)
};

void FtpClient::Worker::run()
{
    for (;;) {
        Job job;
        FtpAccount acc;
        FtpTimeouts t;
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping)
                break;
            job = std::move(jobs.front());
            jobs.pop_front();
            acc = account;
            t = timeouts;
        }
        currentId = job.id;
        currentJob = job.job;
        bool opened = false;
        FtpOutcome out;
        if (aborting()) {
            out.id = job.id;
            out.job = job.job;
            out.aborted = true;
            out.linkOpen = linked;
            out.remoteName = job.remote;
            out.localPath = job.local;
        } else {
            out = perform(job, acc, t, &opened);
        }
        post([owner = owner, out, opened] { owner->deliver(out, opened); });
    }
    closeLink();
}

void FtpClient::Worker::closeLink()
{
    if (!curl)
        return;
    // Cleaning up sends QUIT on an open connection; a server that does not
    // answer it is not waited for long.
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 2L);
    curl_easy_cleanup(curl);
    curl = nullptr;
    linked = false;
}

CURL *FtpClient::Worker::prepare(const FtpAccount &a, const FtpTimeouts &t, const QByteArray &url)
{
    if (!curl)
        curl = curl_easy_init();
    // A reset keeps the open connection; every option is set again below.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    const QByteArray user = a.user.toUtf8();
    const QByteArray password = a.password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(t.connectMs));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(t.responseSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(t.stallSeconds));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kSendBuffer);
    // Active mode: the server connects back to the address of our end of
    // the control connection.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, a.passive ? nullptr : "-");
    // What a size query would print (its headers) goes nowhere.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char *, size_t, size_t n, void *) -> size_t { return n; });
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(
        curl, CURLOPT_XFERINFOFUNCTION,
        +[](void *p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) -> int {
            auto *w = static_cast<Worker *>(p);
            if (w->aborting())
                return 1;
            const bool up = w->currentJob == FtpJob::Upload;
            if (!w->moving)
                return 0;
            const qint64 done = up ? ulnow : dlnow;
            const qint64 total = up ? ultotal : dltotal;
            const auto now = std::chrono::steady_clock::now();
            if (now - w->lastProgress < kProgressEvery && !(total > 0 && done == total))
                return 0;
            w->lastProgress = now;
            w->post([owner = w->owner, id = w->currentId, done, total] {
                Q_EMIT owner->progressed(id, done, total);
            });
            return 0;
        });
    return curl;
}

FtpOutcome FtpClient::Worker::perform(const Job &job, const FtpAccount &a, const FtpTimeouts &t, bool *opened)
{
    FtpOutcome out;
    out.id = job.id;
    out.job = job.job;
    out.remoteName = job.remote;
    out.localPath = job.local;
    const QByteArray folder = folderUrl(a);
    // What one curl_easy_perform() did to the connection.
    auto run = [&](CURL *c) {
        const CURLcode code = curl_easy_perform(c);
        long connects = 0;
        curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
        if (connects > 0 && (code == CURLE_OK || keepsLink(code)))
            *opened = true;
        linked = code == CURLE_OK || (keepsLink(code) && (linked || connects > 0));
        if (code != CURLE_OK)
            out.error = QString::fromUtf8(curl_easy_strerror(code));
        if (code == CURLE_ABORTED_BY_CALLBACK)
            out.aborted = true;
        return code;
    };

    switch (job.job) {
    case FtpJob::Quit:
        closeLink();
        out.ok = true;
        break;
    case FtpJob::Login: {
        CURL *c = prepare(a, t, folder);
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        const CURLcode code = run(c);
        // A folder the server refuses leaves the login standing.
        out.ok = code == CURLE_OK || (linked && code == CURLE_REMOTE_ACCESS_DENIED);
        break;
    }
    case FtpJob::Size:
    case FtpJob::Download: {
        CURL *c = prepare(a, t, folder + QUrl::toPercentEncoding(job.remote));
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        if (run(c) == CURLE_OK) {
            curl_off_t size = -1;
            curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
            out.size = size;
        }
        if (job.job == FtpJob::Size) {
            out.ok = out.size >= 0;
            break;
        }
        if (out.size < 0 || out.aborted)
            break;
        // A server copy of another size than the item announces (an upload
        // that broke off, a file replaced) is not the sender's file. Items
        // hold the size in 32 bits, so only those are compared.
        if (job.expected >= 0 && quint32(out.size) != quint32(job.expected)) {
            out.error = QStringLiteral("server copy has %1 bytes, the item announces %2")
                            .arg(out.size)
                            .arg(job.expected);
            break;
        }
        // The download goes to a hidden file beside the target and takes the
        // real name only when whole. No flush to disk before the rename: this
        // is a copy of a file the server keeps, and waiting for the disk
        // costs more than the transfer itself on a fast link.
        const QFileInfo where(job.local);
        QTemporaryFile file(where.absolutePath() + QLatin1String("/.") + where.fileName() +
                            QLatin1String(".XXXXXX.part"));
        if (!file.open()) {
            out.error = file.errorString();
            break;
        }
        target = &file;
        moved = 0;
        writeFailed = false;
        c = prepare(a, t, folder + QUrl::toPercentEncoding(job.remote));
        curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char *data, size_t, size_t n, void *p) -> size_t {
                auto *w = static_cast<Worker *>(p);
                if (w->target->write(data, qint64(n)) != qint64(n)) {
                    w->writeFailed = true;
                    return 0;
                }
                w->moved += qint64(n);
                return n;
            });
        lastProgress = {};
        post([owner = owner, id = job.id, total = out.size] {
            Q_EMIT owner->transferBegun(id, FtpJob::Download, total);
        });
        moving = true;
        const CURLcode code = run(c);
        moving = false;
        target = nullptr;
        out.moved = moved;
        if (writeFailed)
            out.error = file.errorString();
        // Only a whole file takes the real name; anything else is dropped
        // with its temporary file.
        if (code == CURLE_OK && moved == out.size && !writeFailed) {
            if (placeDownload(file, job.local, &out.error))
                out.ok = true;
        } else {
            if (code == CURLE_OK && out.error.isEmpty())
                out.error = QStringLiteral("short file: %1 of %2 bytes").arg(moved).arg(out.size);
        }
        break;
    }
    case FtpJob::Upload: {
        QFile file(job.local);
        if (!file.open(QIODevice::ReadOnly)) {
            out.error = file.errorString();
            break;
        }
        const qint64 size = file.size();
        source = &file;
        CURL *c = prepare(a, t, folder + QUrl::toPercentEncoding(job.remote));
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
        curl_easy_setopt(c, CURLOPT_READDATA, this);
        curl_easy_setopt(
            c, CURLOPT_READFUNCTION, +[](char *data, size_t, size_t n, void *p) -> size_t {
                auto *w = static_cast<Worker *>(p);
                const qint64 got = w->source->read(data, qint64(n));
                return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
            });
        lastProgress = {};
        post([owner = owner, id = job.id, size] { Q_EMIT owner->transferBegun(id, FtpJob::Upload, size); });
        moving = true;
        const CURLcode code = run(c);
        moving = false;
        source = nullptr;
        curl_off_t sent = 0;
        curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &sent);
        out.moved = sent;
        out.size = size;
        out.ok = code == CURLE_OK && sent == size;
        break;
    }
    }
    out.linkOpen = linked;
    if (!out.ok)
        qCInfo(lcFtp) << "ftp" << int(job.job) << job.remote << "failed:" << out.error;
    return out;
}

FtpClient::FtpClient(QObject *parent) : QObject(parent), m_worker(std::make_unique<Worker>(this))
{
    qRegisterMetaType<FtpOutcome>();
}

FtpClient::~FtpClient() = default;

void FtpClient::setAccount(const FtpAccount &account)
{
    std::lock_guard lock(m_worker->mutex);
    m_worker->account = account;
}

FtpAccount FtpClient::account() const
{
    std::lock_guard lock(m_worker->mutex);
    return m_worker->account;
}

void FtpClient::setPassive(bool passive)
{
    std::lock_guard lock(m_worker->mutex);
    m_worker->account.passive = passive;
}

void FtpClient::setTimeouts(const FtpTimeouts &t)
{
    std::lock_guard lock(m_worker->mutex);
    m_worker->timeouts = t;
}

quint64 FtpClient::queue(FtpJob job, const QString &remote, const QString &local, qint64 expected)
{
    const quint64 id = m_nextId++;
    ++m_pending;
    m_worker->push({id, job, remote, local, expected});
    return id;
}

quint64 FtpClient::login()
{
    return queue(FtpJob::Login, {}, {});
}

quint64 FtpClient::querySize(const QString &remoteName)
{
    return queue(FtpJob::Size, remoteName, {});
}

quint64 FtpClient::upload(const QString &localPath, const QString &remoteName)
{
    return queue(FtpJob::Upload, remoteName, localPath);
}

quint64 FtpClient::download(const QString &remoteName, const QString &localPath, qint64 expectedSize)
{
    return queue(FtpJob::Download, remoteName, localPath, expectedSize);
}

void FtpClient::abort()
{
    m_worker->abortUpTo.store(m_nextId - 1);
}

void FtpClient::disconnectLink()
{
    queue(FtpJob::Quit, {}, {});
}

void FtpClient::deliver(const FtpOutcome &outcome, bool linkWasOpened)
{
    --m_pending;
    const bool was = m_connected;
    m_connected = outcome.linkOpen;
    if (linkWasOpened)
        Q_EMIT linkOpened();
    if ((was || linkWasOpened) && !m_connected)
        Q_EMIT linkClosed();
    Q_EMIT finished(outcome);
}

} // namespace tavik
