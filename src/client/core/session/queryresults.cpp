/*
 * Collects the server's numbered query answers into one list per query kind and drives one shared
 * progress gauge. The constructor registers a handler per kind on the Session, and each handler
 * passes its record to add. add checks the numbers with accept, clears the list on Current 1,
 * appends the record, then calls advance. advance either moves the gauge or, on the last record,
 * hides it and emits resultReady. All six lists share one set of gauge fields, so series of
 * different kinds that overlap move the same gauge.
 */
#include "queryresults.h"

#include "session.h"

namespace tavik {

QueryResults::QueryResults(Session &session, QObject *parent) : QObject(parent)
{
    using P = Progress;
    session.on<TCBSendQury>(skQueryPlan, [this](const TCBSendQury &r) {
        add(m_plans, r.Current, r.Count, r.PlanData, skQueryPlan, P::EveryRecord);
    });
    session.on<TCBSendQuryBoard>(skQueryBoard, [this](const TCBSendQuryBoard &r) {
        add(m_boards, r.Current, r.Count, r.CBBoardSub, skQueryBoard, P::EveryRecord);
    });
    session.on<TCBSendQuryStatus>(skQueryStatus, [this](const TCBSendQuryStatus &r) {
        add(m_status, r.Current, r.Count, r.CBStatus, skQueryStatus, P::FirstRecord);
    });
    session.on<TCBSendQuryQuality>(skQueryQuality, [this](const TCBSendQuryQuality &r) {
        add(m_quality, r.Current, r.Count, r.CBQuality, skQueryQuality, P::FirstRecord);
    });
    session.on<TCBSendQuryLog>(skQueryLog, [this](const TCBSendQuryLog &r) {
        add(m_logs, r.Current, r.Count, r.LogData, skQueryLog, P::FirstRecord);
    });
    session.on<TCBSendQuryWork>(skQueryWork, [this](const TCBSendQuryWork &r) {
        add(m_works, r.Current, r.Count, r.WorkData, skQueryWork, P::FirstRecord);
    });
}

bool QueryResults::accept(qint32 current, qint32 count)
{
    // For example Count 5 accepts Current 1 to 5 and rejects 0 and 6, and Count 0 rejects every
    // record.
    return count >= 1 && current >= 1 && current <= count;
}

void QueryResults::advance(qint32 current, qint32 count, quint8 kind, Progress style)
{
    // On the last record gaugeChanged is emitted only if the gauge was shown, so a one-record
    // series never signals the gauge. resultReady follows in every case.
    if (current == count) {
        const bool changed = m_gaugeVisible;
        m_gaugeVisible = false;
        if (changed)
            Q_EMIT gaugeChanged();
        Q_EMIT resultReady(kind);
        return;
    }
    // With FirstRecord a later record cannot raise the maximum, so the position is capped at it:
    // the first count 10, then Current 12 of Count 20, gives position 10.
    if (style == Progress::EveryRecord || current == 1)
        m_gaugeMax = count;
    m_gaugePosition = qMin(current, m_gaugeMax);
    m_gaugeVisible = true;
    Q_EMIT gaugeChanged();
}

} // namespace tavik
