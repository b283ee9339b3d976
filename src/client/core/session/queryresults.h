// Query answers arrive as numbered series: one record per match with
// Current (from 1) and Count. Current 1 starts a new result list, the top-bar
// progress bar (Gauge1) follows the series, and the last record makes the
// result ready for its window.
#pragma once

#include "protocol/protocol.h"

#include <QList>
#include <QObject>

namespace tavik {

class Session;

class QueryResults : public QObject
{
    Q_OBJECT
public:
    // How a series drives Gauge1: the plan and bulletin queries set the
    // maximum on every record, the others with the first one only.
    enum class Progress { EveryRecord, FirstRecord };

    explicit QueryResults(Session &session, QObject *parent = nullptr);

    const QList<TCBPlan> &Plans() const { return m_plans; }
    const QList<TCBBoardSub> &PBoardSubs() const { return m_boards; }
    const QList<TCBStatus> &PStatusList() const { return m_status; }
    const QList<TCBQuality> &PQualityList() const { return m_quality; }
    const QList<TCBLog> &Logs() const { return m_logs; }
    const QList<TCBWork> &Works() const { return m_works; }

    bool gaugeVisible() const { return m_gaugeVisible; }
    int gaugeMax() const { return m_gaugeMax; }
    int gaugePosition() const { return m_gaugePosition; }

    // One record of a series into list. False when the numbers are not those
    // of a series (Count or Current below 1, Current above Count, or more
    // records than announced): the record is dropped.
    template <class T>
    bool add(QList<T> &list, qint32 current, qint32 count, const T &item, quint8 kind, Progress style);

Q_SIGNALS:
    void gaugeChanged();
    // The last record of a series of kind arrived: its result window opens.
    void resultReady(quint8 kind);

private:
    static bool accept(qint32 current, qint32 count);
    void advance(qint32 current, qint32 count, quint8 kind, Progress style);

    QList<TCBPlan> m_plans;
    QList<TCBBoardSub> m_boards;
    QList<TCBStatus> m_status;
    QList<TCBQuality> m_quality;
    QList<TCBLog> m_logs;
    QList<TCBWork> m_works;
    bool m_gaugeVisible = false;
    int m_gaugeMax = 0;
    int m_gaugePosition = 0;
};

template <class T>
bool QueryResults::add(QList<T> &list, qint32 current, qint32 count, const T &item, quint8 kind,
                       Progress style)
{
    if (!accept(current, count))
        return false;
    if (current == 1)
        list.clear();
    if (list.size() >= count)
        return false; // a series never holds more records than it announced
    list.append(item);
    advance(current, count, kind, style);
    return true;
}

} // namespace tavik
