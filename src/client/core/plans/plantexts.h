// The words, node texts, images and reminder sentences of work plans: free
// functions over a TCBPlan, shared by the trees, the windows and the tests.
#pragma once

#include "protocol/protocol.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace tavik::plans {

// An EndDate below this day number (1996-01-01) means "not finished yet".
inline constexpr double NoEndDateBefore = 35065;

// "未处理", "进行中", "已完成"/"已办理" (status 2 by Quality), "暂停".
QString statusWord(const TCBPlan &p);
// The four entries of the status drop-downs, by index.
const QStringList &statusNames();
// "普通", "较急", "紧急".
const QStringList &priorityNames();
// The seven quality grade names (countArr), by Quality 0 to 6.
const QStringList &qualityNames();

// The tree a plan node belongs to.
enum class PlanTree { MyWork, Issued, Department };

// The node text of a plan in a tree (the six text forms).
QString nodeText(const TCBPlan &p, PlanTree tree);
// The node image: 9 in progress, 10 paused, 11 not handled (or any other
// open status), 12 finished, 13 finished and graded ("我发布的工作" only).
int nodeImage(const TCBPlan &p, PlanTree tree);

// A reminder of the plan walk: the sentence and whether a sound goes with it.
struct Reminder
{
    QString text;
    bool sound = false;
};
// The reminder for a plan on day today, or nothing (text empty) when the
// plan is not reminded (finished, paused or any other status).
Reminder reminderFor(const TCBPlan &p, QDate today);

} // namespace tavik::plans
