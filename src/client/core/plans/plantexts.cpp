/*
 * Maps a plan's status, quality, dates and tree to the strings and image indexes shown in the
 * trees, and builds the reminder sentence from the distance between the plan date and today. The
 * name lists are function-local statics, built once and returned by reference.
 */
#include "plantexts.h"

#include "protocol/daynumber.h"

#include <cmath>

namespace tavik::plans {

using daynumber::formatD;
using daynumber::formatDT;

QString statusWord(const TCBPlan &p)
{
    switch (p.Status) {
    case 1:
        return QStringLiteral("进行中");
    case 2:
        // Status 2 splits on Quality: a grade above 0 reads as completed, anything else as
        // handled.
        return p.Quality > 0 ? QStringLiteral("已完成") : QStringLiteral("已办理");
    case 3:
        return QStringLiteral("暂停");
    default:
        return QStringLiteral("未处理");
    }
}

const QStringList &statusNames()
{
    static const QStringList names{QStringLiteral("未处理"), QStringLiteral("进行中"),
                                   QStringLiteral("已办理"), QStringLiteral("暂停")};
    return names;
}

const QStringList &priorityNames()
{
    static const QStringList names{QStringLiteral("普通"), QStringLiteral("较急"), QStringLiteral("紧急")};
    return names;
}

const QStringList &qualityNames()
{
    static const QStringList names{QStringLiteral("质量待定"),     QStringLiteral("全面完成质量"),
                                   QStringLiteral("标准完成"),     QStringLiteral("较好完成"),
                                   QStringLiteral("完成情况一般"), QStringLiteral("整体完成情况不理想"),
                                   QStringLiteral("完成情况较差")};
    return names;
}

QString nodeText(const TCBPlan &p, PlanTree tree)
{
    const bool finished = p.Status == 2;
    if (tree == PlanTree::Department) {
        // The department tree shows dates without times, and a finished plan shows its end date in
        // place of the planned date.
        return p.Title + u'(' + formatD(p.BeginDate) + QStringLiteral("至") +
               formatD(finished ? p.EndDate : p.PlanDate) + QStringLiteral(") ") + statusWord(p);
    }
    // The other trees show the begin date with its time, the end with its time when finished, and
    // otherwise only the plan date's day.
    const QString dates = u'(' + formatDT(p.BeginDate) + QStringLiteral("至") +
                          (finished ? formatDT(p.EndDate) : formatD(p.PlanDate)) + u')';
    const QString text = p.Title + dates + statusWord(p);
    if (tree == PlanTree::Issued)
        return u'(' + p.ToName.trimmed() + u')' + text;
    return text;
}

int nodeImage(const TCBPlan &p, PlanTree tree)
{
    switch (p.Status) {
    case 2:
        // Only the issued tree marks a graded finished plan with its own image.
        return (tree == PlanTree::Issued && p.Quality > 0) ? 13 : 12;
    case 1:
        return 9;
    case 3:
        return 10;
    default:
        return 11;
    }
}

Reminder reminderFor(const TCBPlan &p, QDate today)
{
    // d is the plan date minus today in days; for example plan 45010.5 and today 45008 give 2.5,
    // so the sentence says 3 days remain (lround) and, at status 1 with d above 1, a sound plays.
    const double d = p.PlanDate - daynumber::fromDate(today);
    const QString due = QStringLiteral(",要求") + formatD(p.PlanDate);
    const QString tail =
        d > 0 ? QStringLiteral("完成 剩余") + QString::number(std::lround(d)) + QStringLiteral("天")
              : QStringLiteral("完成 逾期") + QString::number(std::lround(-d)) + QStringLiteral("天");
    QString lead;
    bool sound = false;
    if (p.Status == 0) {
        lead = p.isNew ? QStringLiteral("你有一个新的工作安排") : QStringLiteral("未办工作提示");
        sound = true;
    } else if (p.Status == 1 && d > 1) {
        lead = QStringLiteral("未完成工作提示");
        sound = true;
    } else if (p.Status == 1 && d > 0) {
        lead = QStringLiteral("到期工作请赶快办理");
    } else if (p.Status == 1) {
        lead = QStringLiteral("逾期工作请赶快办理");
    } else {
        return {};
    }
    return {lead + due + tail, sound};
}

} // namespace tavik::plans
