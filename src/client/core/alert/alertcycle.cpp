/*
 * Moves the alert pop-up's top edge through a slide cycle. show starts the Rising phase, and each
 * step moves the pop-up StepPixels every StepMs until it is fully risen. It then waits the hold
 * time, falls until its top reaches the work area's bottom, and parks. close parks the pop-up at
 * once.
 */
#include "alertcycle.h"

#include <QtGlobal>

namespace tavik {

AlertCycle::AlertCycle(int workBottom, int windowHeight)
    : m_workBottom(workBottom), m_height(windowHeight), m_top(workBottom + ParkBelow)
{}

int AlertCycle::show(int holdSeconds)
{
    // qMax turns a zero or negative hold into one second, so show(0) holds for 1000 ms.
    m_holdMs = qMax(1, holdSeconds) * 1000;
    // Out of sight: start just below the work area. Still on screen: the
    // cycle restarts from where the pop-up is.
    if (m_top >= m_workBottom + StartBelow)
        m_top = m_workBottom + StartBelow;
    m_phase = AlertPhase::Rising;
    return StepMs;
}

int AlertCycle::step()
{
    switch (m_phase) {
    case AlertPhase::Rising:
        // With workBottom 1000 and height 200, the top starts at 1010 and takes 14 steps of 15 to
        // reach 800, then holds.
        if (risenTop() < m_top) {
            m_top -= StepPixels;
            return StepMs;
        }
        m_phase = AlertPhase::Holding;
        return m_holdMs;
    case AlertPhase::Holding:
        m_phase = AlertPhase::Falling;
        [[fallthrough]];
    case AlertPhase::Falling:
        if (m_top < m_workBottom) {
            m_top += StepPixels;
            return StepMs;
        }
        close();
        return -1;
    case AlertPhase::Parked:
        break;
    }
    return -1;
}

void AlertCycle::close()
{
    m_phase = AlertPhase::Parked;
    m_top = m_workBottom + ParkBelow;
}

} // namespace tavik
