#include "passwordchecks.h"

#include "password.h"

#include <QThread>

#include <algorithm>
#include <cerrno>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavik::server {

namespace {

// Workers run behind the event loop: when both want the CPU (a server on
// one core), answering a heartbeat or delivering a message comes before the
// next password check. The niceness counts where the idle policy is refused,
// and while the workers are lifted: at +8 a busy loop leaves them about a
// seventh of the core.
constexpr int WorkerNiceness = 8;

bool setIdle(int tid, bool idle)
{
    sched_param none{};
    return ::sched_setscheduler(tid, idle ? SCHED_IDLE : SCHED_OTHER, &none) == 0;
}

} // namespace

PasswordChecks::PasswordChecks(int workers, QObject *parent) : QObject(parent)
{
    const int n = workers > 0 ? workers : qMax(1, QThread::idealThreadCount());
    tids_ = std::make_unique<std::atomic<int>[]>(size_t(n));
    watchdog_.setInterval(WatchdogMs);
    connect(&watchdog_, &QTimer::timeout, this, &PasswordChecks::onWatchdog);
    threads_.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        threads_.emplace_back([this, i] { work(size_t(i)); });
    // Each worker has its policy and its id before the first check.
    std::unique_lock lock(mutex_);
    started_.wait(lock, [this, n] { return startedWorkers_ == n; });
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
        ++outstanding_;
    }
    wake_.notify_one();
    if (!watchdog_.isActive()) {
        finishedAtLastLook_ = finished_.load();
        watchdog_.start();
    }
    return cancel;
}

std::vector<int> PasswordChecks::workerThreadIds() const
{
    std::vector<int> ids;
    for (size_t i = 0; i < threads_.size(); ++i)
        ids.push_back(tids_[i].load());
    return ids;
}

void PasswordChecks::onWatchdog()
{
    const quint64 finished = finished_.load();
    const bool progress = finished != finishedAtLastLook_;
    finishedAtLastLook_ = finished;
    if (outstanding_.load() == 0) {
        watchdog_.stop();
        if (lifted_) {
            std::lock_guard lock(mutex_);
            lifted_ = false;
            applyPolicy(true);
        }
        return;
    }
    if (!progress && !lifted_ && idlePolicy_.load()) {
        // Something of ordinary priority keeps the core: at the idle policy
        // the checks would get next to none of it.
        std::lock_guard lock(mutex_);
        lifted_ = true;
        ++lifts_;
        applyPolicy(false);
    }
}

void PasswordChecks::applyPolicy(bool idle)
{
    for (size_t i = 0; i < threads_.size(); ++i) {
        if (const int tid = tids_[i].load())
            (void)setIdle(tid, idle);
    }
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

void PasswordChecks::work(size_t index)
{
    // Per thread on Linux, and relative to the niceness the server was
    // started with (a server started with `nice -n 10` keeps its workers
    // below its event loop too); failing to lower it only costs some latency.
    const id_t self = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int started = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, self, std::min(started + WorkerNiceness, 19));
    {
        // Under the lock: the watchdog sets the policy of every worker whose
        // id it sees, and a worker that starts meanwhile must not undo it.
        std::lock_guard lock(mutex_);
        if (setIdle(int(self), true)) {
            idlePolicy_ = true;
            if (lifted_)
                (void)setIdle(int(self), false);
        }
        tids_[index] = int(self);
        ++startedWorkers_;
    }
    started_.notify_all();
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
            ++finished_;
            --outstanding_;
            continue;
        }
        const bool ok = password::verify(job.password, job.hash);
        ++finished_;
        --outstanding_;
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
