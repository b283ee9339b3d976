// The queue of password checks. A check (PBKDF2) costs milliseconds of CPU,
// so checks run on a few worker threads of their own, never on the event
// loop: during a login storm the logged-in clients are still served. Checks
// wait in one queue and start in the order they were asked for, at most one
// per worker at a time, so a storm costs a bounded amount of CPU at any
// moment and nobody is overtaken. A check whose connection has gone by the
// time its turn comes is skipped.
//
// Workers run at the idle policy: the event loop (and anything else of
// ordinary priority) takes the core from a check the moment it wakes, rather
// than at the scheduler's next tick. On a core the loop shares with them,
// the loop gives them their share by resting (LoopPacer). A check that makes
// no progress for a while (the machine busy with other programs) lifts the
// workers to the ordinary policy, eight steps of niceness below the loop,
// until the queue is empty again.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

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
    // True while a check waits for a worker or runs.
    bool busy() const { return outstanding_.load() > 0; }

    // True when the workers run at the idle policy (the system allowed it).
    bool idlePolicy() const { return idlePolicy_.load(); }
    // Times the workers were lifted to the ordinary policy because no check
    // finished within the watchdog's interval.
    quint64 lifts() const { return lifts_; }
    // The workers' thread ids (0 for one not started yet).
    std::vector<int> workerThreadIds() const;
    void setWatchdogInterval(int ms) { watchdog_.setInterval(ms); }
    static constexpr int WatchdogMs = 250;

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

    void work(size_t index);
    void onWatchdog();
    // Sets every worker's policy: idle, or ordinary at its niceness.
    void applyPolicy(bool idle);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable started_;
    int startedWorkers_ = 0;
    std::deque<Job> queue_;
    bool stopping_ = false;
    bool held_ = false;
    std::atomic<quint64> skipped_{0};
    std::atomic<int> outstanding_{0};  // queued or running
    std::atomic<quint64> finished_{0}; // checks done (verified or skipped)
    std::atomic<bool> idlePolicy_{false};
    std::unique_ptr<std::atomic<int>[]> tids_;
    QTimer watchdog_;
    quint64 finishedAtLastLook_ = 0;
    bool lifted_ = false; // written by the loop's thread under mutex_
    quint64 lifts_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace tavik::server
