// Gauge1, the thin progress bar at the bottom of the main window, has one
// owner: this. Two activities report to it, the numbered answers of a query
// and the running attachment transfer. While a transfer runs the bar shows
// it (its pop-up item stops it); when it ends, a query still arriving gets
// the bar back, and the other way round.
#pragma once

#include <QObject>

#include <array>

class QProgressBar;

namespace tavik::ui {

class ActivityGauge : public QObject
{
    Q_OBJECT
public:
    enum class Activity { Query, Transfer };

    explicit ActivityGauge(QProgressBar *bar, QObject *parent = nullptr);

    // The activity is at value of maximum (any range, files past 2 GiB too).
    void show(Activity a, qint64 value, qint64 maximum);
    void hide(Activity a);

    bool isShown(Activity a) const { return m_state[index(a)].shown; }
    // The activity the bar shows now, if any.
    bool showing(Activity a) const;

private:
    struct State
    {
        bool shown = false;
        qint64 value = 0;
        qint64 maximum = 0;
    };
    static size_t index(Activity a) { return a == Activity::Query ? 0 : 1; }
    void apply();

    QProgressBar *m_bar;
    std::array<State, 2> m_state;
};

} // namespace tavik::ui
