// Gives the password checks their share of a core that the event loop
// shares with them. The checks run at the idle policy, so the loop takes the
// core back the moment it has work (a message, a heartbeat) instead of
// waiting for the scheduler's next tick behind a check; but a loop that always
// has work (presence and directories to thousands during a storm) would then
// leave them nothing. So while checks wait, the loop keeps account of its own
// time on the CPU and rests now and then, briefly, until the checks have had
// their share of its time; time it spent off the CPU anyway (waiting for the
// disk or for input) counts as given.
#pragma once

#include <chrono>
#include <functional>

namespace tavik::server {

class LoopPacer
{
public:
    // share: the part of the core the checks get while they wait (0 to 1);
    // checksWaiting: true while a check waits or runs.
    explicit LoopPacer(double share, std::function<bool()> checksWaiting = {})
        : share_(share), checksWaiting_(std::move(checksWaiting))
    {}

    // The pure account: the loop's wall time and time on the CPU since the
    // last call, and whether checks wait; returns how long to rest now (0:
    // go on). A rest is repaid by the next call's wall time.
    std::chrono::microseconds account(std::chrono::microseconds wall, std::chrono::microseconds cpu,
                                      bool checksWaiting);

    // Called by the loop after each piece of a turn: reads the clocks, keeps
    // the account and rests when it says so. A rest ends early when the
    // last check is done.
    void afterTurn();

    // Rests shorter than this are put off (a sleep costs a wake-up); none is
    // longer than the longest, so input waits at most that long for a rest;
    // idle time counts for at most the credit, so a quiet spell does not
    // excuse a long busy one after it.
    static constexpr std::chrono::microseconds MinRest{500};
    static constexpr std::chrono::microseconds MaxRest{2000};
    static constexpr std::chrono::microseconds MaxCredit{1000};

private:
    double share_;
    std::function<bool()> checksWaiting_;
    double owedUs_ = 0;
    bool counting_ = false;
    std::chrono::steady_clock::time_point lastWall_;
    std::chrono::nanoseconds lastCpu_{0};
};

} // namespace tavik::server
