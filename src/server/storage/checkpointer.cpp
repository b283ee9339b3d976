/*
 * Runs SQLite's passive WAL checkpoint on a thread of its own, with a connection named for this
 * object. committed() counts commits and wakes the thread every 200th one. Otherwise the thread
 * wakes after intervalMs, and it skips the checkpoint when nothing was committed since the last
 * one. The destructor sets stop_, wakes the thread and joins it, which runs one last checkpoint.
 */
#include "checkpointer.h"

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

namespace tavik::server {

namespace {

// Commits after which a checkpoint starts without waiting for the interval.
constexpr quint64 CommitsPerCheckpoint = 200;

} // namespace

Checkpointer::Checkpointer(QString path, int intervalMs) : path_(std::move(path)), intervalMs_(intervalMs)
{
    // thread_ is the last member, so path_ and intervalMs_ are set before run() reads them.
    thread_ = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Checkpointer::committed()
{
    // The notify happens without the lock; the wait predicate also checks the commit count, so a
    // missed wake is caught at the next timeout.
    if (++commits_ % CommitsPerCheckpoint == 0)
        wake_.notify_one();
}

void Checkpointer::run()
{
    // The name comes from this object's address, so two Checkpointers never share a connection
    // name.
    const QString name = QStringLiteral("tavik-checkpoint-%1").arg(quintptr(this));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path_);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        if (!db.open()) {
            qCWarning(lcDb) << "checkpoint thread cannot open the database:" << db.lastError().text();
        } else {
            QSqlQuery q(db);
            quint64 seen = 0;
            bool last = false;
            while (!last) {
                {
                    std::unique_lock lock(mutex_);
                    wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_),
                                   [&] { return stop_ || commits_.load() - seen >= CommitsPerCheckpoint; });
                    last = stop_;
                }
                const quint64 now = commits_.load();
                // A timeout with no new commit does nothing; a stop still runs the last
                // checkpoint.
                if (now == seen && !last)
                    continue;
                seen = now;
                // PASSIVE: copies what it can without waiting for, or
                // blocking, the server's reads and commits.
                if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
                    qCWarning(lcDb) << "checkpoint failed:" << q.lastError().text();
                q.finish();
                ++runs_;
            }
            // The query and db are released before removeDatabase, which expects the connection to
            // be out of use.
            q = QSqlQuery();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace tavik::server
