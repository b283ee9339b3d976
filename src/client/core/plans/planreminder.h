// The plan reminders: while the user is logged in, a timer walks slowly
// through "我的工作" and raises one alert per tick for a plan that is new,
// not handled, in progress, due or overdue. One pass per login; the timer
// stops when a tick walks off the end of the list.
//
// The walk remembers the last reminded plan by its id (and which of its
// nodes, for a plan shown twice), never by its node: the trees' handlers may
// remove that node between two ticks. A walk whose plan has gone starts
// again at the top.
#pragma once

#include <QDate>
#include <QObject>
#include <QTimer>

#include <functional>

namespace tavik {

class AlertSink;
class TreeModel;
struct TreeNode;
struct Varnix;

class PlanReminder : public QObject
{
    Q_OBJECT
public:
    PlanReminder(TreeModel &myWork, AlertSink &alert, Varnix &vars, QObject *parent = nullptr);

    // Login starts the walk from the first node, logout stops it.
    void start();
    void stop();
    bool active() const { return m_timer.isActive(); }
    QTimer &timer() { return m_timer; }

    // One tick (talertPlanTimer).
    void talertPlanTimer();

    // The sound of a reminder (PlayEventSound of SoundPath + MsgSound); tests record it.
    void setSoundPlayer(std::function<void(const QString &path)> play) { m_play = std::move(play); }
    // Today's date; tests fix it.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // AlertCurItem: the plan reminded last, 0 for none.
    qint32 AlertCurItem() const { return m_current; }

private:
    static TreeNode *next(TreeNode *node);

    TreeModel &m_tree;
    AlertSink &m_alert;
    Varnix &m_v;
    QTimer m_timer;
    qint32 m_current = 0;
    qsizetype m_copy = 0; // which of the plan's nodes, when it is shown twice
    std::function<void(const QString &)> m_play;
    std::function<QDate()> m_today;
};

} // namespace tavik
