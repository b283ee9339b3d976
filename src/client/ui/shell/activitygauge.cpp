/*
 * Keeps a value and a range for each activity and rebuilds the one bar from both after every
 * change. show and hide only update their own activity's slot; apply then picks Transfer over
 * Query and maps the chosen range onto the bar's int range. A hidden slot is reset to zeros, so a
 * later show starts fresh.
 */
#include "activitygauge.h"

#include <QProgressBar>

#include <limits>

namespace tavik::ui {

ActivityGauge::ActivityGauge(QProgressBar *bar, QObject *parent) : QObject(parent), m_bar(bar) {}

void ActivityGauge::show(Activity a, qint64 value, qint64 maximum)
{
    State &s = m_state[index(a)];
    s.shown = true;
    // A negative maximum becomes 0 and the value is clamped into 0..maximum, e.g. show(Query, 7,
    // 5) stores 5 of 5.
    s.maximum = qMax<qint64>(0, maximum);
    s.value = qBound<qint64>(0, value, s.maximum);
    apply();
}

void ActivityGauge::hide(Activity a)
{
    m_state[index(a)] = State{};
    apply();
}

bool ActivityGauge::showing(Activity a) const
{
    if (!isShown(a))
        return false;
    return a == Activity::Transfer || !isShown(Activity::Transfer);
}

void ActivityGauge::apply()
{
    const State *s = nullptr;
    if (m_state[index(Activity::Transfer)].shown)
        s = &m_state[index(Activity::Transfer)];
    else if (m_state[index(Activity::Query)].shown)
        s = &m_state[index(Activity::Query)];
    if (!s) {
        m_bar->setVisible(false);
        m_bar->reset();
        return;
    }
    // The bar counts in int: larger ranges are shown in kibibytes.
    const int shift = s->maximum > std::numeric_limits<int>::max() ? 10 : 0;
    // A range of 0 would make the bar a busy indicator.
    m_bar->setRange(0, int(qMax<qint64>(1, s->maximum >> shift)));
    // With a shift of 10, a 3 GiB maximum becomes 3,145,728, and the value is cut down the same
    // way so the bar keeps its ratio.
    m_bar->setValue(int(s->value >> shift));
    if (!m_bar->isVisibleTo(m_bar->parentWidget())) {
        m_bar->setVisible(true);
        m_bar->raise();
    }
}

} // namespace tavik::ui
