#include "looppacer.h"

#include <algorithm>
#include <ctime>

namespace tavik::server {

namespace {

std::chrono::nanoseconds threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

} // namespace

std::chrono::microseconds LoopPacer::account(std::chrono::microseconds wall, std::chrono::microseconds cpu,
                                             bool checksWaiting)
{
    if (!checksWaiting || share_ <= 0) {
        owedUs_ = 0;
        return std::chrono::microseconds(0);
    }
    const double busy = double(cpu.count());
    const double away = std::max(0.0, double((wall - cpu).count()));
    owedUs_ += busy * share_ / (1 - share_) - away;
    owedUs_ = std::clamp(owedUs_, -double(MaxCredit.count()), double(MaxRest.count()));
    if (owedUs_ < double(MinRest.count()))
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(std::chrono::microseconds::rep(owedUs_));
}

void LoopPacer::afterTurn()
{
    if (!checksWaiting_ || !checksWaiting_()) {
        // Nothing to give way to: no clocks read, and no debt carried into
        // the next storm.
        counting_ = false;
        owedUs_ = 0;
        return;
    }
    const auto wall = std::chrono::steady_clock::now();
    const std::chrono::nanoseconds cpu = threadCpu();
    if (!counting_) {
        counting_ = true;
        lastWall_ = wall;
        lastCpu_ = cpu;
        return;
    }
    const auto rest = account(std::chrono::duration_cast<std::chrono::microseconds>(wall - lastWall_),
                              std::chrono::duration_cast<std::chrono::microseconds>(cpu - lastCpu_), true);
    lastWall_ = wall;
    lastCpu_ = cpu;
    // In slices, so that a rest ends when the checks have nothing left to do
    // (a cheap check takes far less than a rest).
    constexpr std::chrono::microseconds Slice{250};
    for (auto left = rest; left.count() > 0 && checksWaiting_(); left -= Slice) {
        const auto pause = std::min(left, Slice);
        const timespec t{0, long(std::chrono::nanoseconds(pause).count())};
        nanosleep(&t, nullptr);
    }
}

} // namespace tavik::server
