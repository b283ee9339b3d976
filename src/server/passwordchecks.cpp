#include "passwordchecks.h"

#include "password.h"

#include <QThread>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavik::server {

namespace {

// Workers run behind the event loop: when both want the CPU (a server on
// one core), answering a heartbeat or delivering a message comes before the
// next password check. At +8 a busy loop leaves the workers about a seventh
// of the core, some 55 checks a second at 20,000 iterations; an idle loop
// leaves them all of it.
constexpr int WorkerNiceness = 8;

} // namespace

PasswordChecks::PasswordChecks(int workers, QObject *parent) : QObject(parent)
{
    const int n = workers > 0 ? workers : qMax(1, QThread::idealThreadCount());
    threads_.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        threads_.emplace_back([this] { work(); });
}

PasswordChecks::~PasswordChecks()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

PasswordChecks::Cancel PasswordChecks::check(const QString &password, const QString &hash,
                                             std::function<void(bool)> done)
{
    auto cancel = std::make_shared<std::atomic_bool>(false);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Job{password, hash, cancel, std::move(done)});
    }
    wake_.notify_one();
    return cancel;
}

int PasswordChecks::queued() const
{
    std::lock_guard lock(mutex_);
    return int(queue_.size());
}

void PasswordChecks::hold()
{
    std::lock_guard lock(mutex_);
    held_ = true;
}

void PasswordChecks::release()
{
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    wake_.notify_all();
}

void PasswordChecks::work()
{
    // Per thread on Linux, and relative to the niceness the server was
    // started with (a server started with `nice -n 10` keeps its workers
    // below its event loop too); failing to lower it only costs some latency.
    const id_t self = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int started = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, self, std::min(started + WorkerNiceness, 19));
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || (!held_ && !queue_.empty()); });
            if (stopping_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        if (job.cancel->load()) {
            ++skipped_;
            continue;
        }
        const bool ok = password::verify(job.password, job.hash);
        // The answer goes back to the event loop's thread. Posted to this
        // object: it is discarded if the queue is destroyed meanwhile.
        QMetaObject::invokeMethod(
            this,
            [cancel = std::move(job.cancel), done = std::move(job.done), ok] {
                if (!cancel->load())
                    done(ok);
            },
            Qt::QueuedConnection);
    }
}

} // namespace tavik::server
