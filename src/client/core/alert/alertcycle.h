// The slide cycle of the alert pop-up as a small state machine without a
// window: it keeps the pop-up's top edge and phase, and says after each step
// how long to wait before the next. The pop-up drives it from a timer on the
// UI thread; tests drive it with a clock of their own.
#pragma once

namespace tavik {

// iFlag of the pop-up. Parked: out of sight, waiting for the next alert.
enum class AlertPhase { Rising = 0, Holding = 1, Falling = 2, Parked = -1 };

class AlertCycle
{
public:
    static constexpr int StepPixels = 15;
    static constexpr int StepMs = 30;
    // A visible pop-up starts no lower than this below the work area.
    static constexpr int StartBelow = 10;
    // Where a closed pop-up waits, out of sight.
    static constexpr int ParkBelow = 1000;

    // workBottom: the lower edge of the screen's work area (its height when
    // it starts at 0); windowHeight: the pop-up's height.
    AlertCycle(int workBottom, int windowHeight);

    // The work area changed (screen resized); takes effect at the next step.
    void setWorkBottom(int workBottom) { m_workBottom = workBottom; }
    int workBottom() const { return m_workBottom; }

    // A new alert. A parked pop-up comes up from just below the work area; a
    // visible one restarts its cycle from where it is. holdSeconds is MsgTime.
    // Returns the milliseconds until the first step.
    int show(int holdSeconds);
    // One step; returns the milliseconds until the next, or -1 once the cycle
    // has ended and the pop-up is parked.
    int step();
    // Clicking the pop-up: parked at once, the cycle ends.
    void close();

    AlertPhase phase() const { return m_phase; }
    int top() const { return m_top; }
    bool running() const { return m_phase != AlertPhase::Parked; }
    // The top edge of the fully risen pop-up.
    int risenTop() const { return m_workBottom - m_height; }

private:
    int m_workBottom;
    int m_height;
    int m_top;
    int m_holdMs = 6000;
    AlertPhase m_phase = AlertPhase::Parked;
};

} // namespace tavik
