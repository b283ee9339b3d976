// The queue of password checks. A check (PBKDF2) costs milliseconds of CPU,
// so checks run on a few worker threads of their own, never on the event
// loop: during a login storm the logged-in clients are still served. Checks
// wait in one queue and start in the order they were asked for, at most one
// per worker at a time, so a storm costs a bounded amount of CPU at any
// moment and nobody is overtaken. A check whose connection has gone by the
// time its turn comes is skipped.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavik::server {

class PasswordChecks : public QObject
{
    Q_OBJECT

public:
    // workers: threads checking at once; 0 or less: one per available core.
    explicit PasswordChecks(int workers, QObject *parent = nullptr);
    ~PasswordChecks() override;

    // Set by the asker when the answer is no longer wanted: a check not
    // started yet is skipped and done is not called.
    using Cancel = std::shared_ptr<std::atomic_bool>;

    // Queues a check of password against a stored hash; done is called on
    // this object's thread with the result, unless cancelled first.
    Cancel check(const QString &password, const QString &hash, std::function<void(bool)> done);

    int workers() const { return int(threads_.size()); }
    // Checks waiting for a worker, not started yet.
    int queued() const;
    // Checks skipped because their asker went away.
    quint64 skipped() const { return skipped_.load(); }

    // Tests: no new check starts until release(); queued ones wait.
    void hold();
    void release();

private:
    struct Job
    {
        QString password;
        QString hash;
        Cancel cancel;
        std::function<void(bool)> done;
    };

    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    bool held_ = false;
    std::atomic<quint64> skipped_{0};
    std::vector<std::thread> threads_;
};

} // namespace tavik::server
