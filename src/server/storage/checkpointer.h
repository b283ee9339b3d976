// Copies the SQLite write-ahead log back into the database file on a thread
// of its own. Left to itself, SQLite does this inside whichever commit pushes
// the log past its limit, and that commit (and every message waiting behind
// it on the server's one thread) then waits for the copy and its flush to
// disk. Here commits only append to the log; the copy runs beside them.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavik::server {

class Checkpointer
{
public:
    // path: the database file; intervalMs: the longest wait between two
    // checkpoints while commits arrive.
    explicit Checkpointer(QString path, int intervalMs = 250);
    ~Checkpointer(); // a last checkpoint, then the thread ends
    Checkpointer(const Checkpointer &) = delete;
    Checkpointer &operator=(const Checkpointer &) = delete;

    // Called after each commit; cheap.
    void committed();
    // Checkpoints run so far (for tests).
    int runs() const { return runs_.load(); }

private:
    void run();

    QString path_;
    int intervalMs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<quint64> commits_{0};
    std::atomic<int> runs_{0};
    bool stop_ = false;
    std::thread thread_;
};

} // namespace tavik::server
