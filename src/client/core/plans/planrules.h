// The rules of the plan windows with no widget in them: which controls of the
// detail window are live for whom, the update record its action button
// sends, the record of a new plan, and the query and statistics records
// built from the dialogs' conditions.
#pragma once

#include "protocol/protocol.h"

#include <QDate>
#include <QString>

#include <optional>

namespace tavik::plans {

// The detail window's controls as the plan and the user make them.
struct PlanSetControls
{
    bool statusEnabled = false;  // "状态"
    bool qualityEnabled = false; // "质量"
    bool scoreEnabled = false;   // "领导评分"
    bool okVisible = false;      // the action button
    QString okCaption = QStringLiteral("确定");
    bool stagesEditable = false;  // "计划(P)", "执行(D)", "处理(A)"
    bool checkEditable = false;   // "检查(C)"
    bool commentEditable = false; // "领导意见"
    bool processEnabled = true;   // "剩余天数" spin
    bool trackEnabled = false;    // its bar
    bool dayEnabled = true;       // "限办天数" spin
    bool hoursEnabled = true;     // "小时" spin
    bool attachEnabled = false;   // "附件" and "附件校验"
    bool deleteVisible = false;   // "删除"
    bool subCycleVisible = false; // "发布子循环"
    bool parentVisible = false;   // "父循环"
    bool childVisible = false;    // "子循环"
    bool endDateVisible = false;  // "实际完成时间"
};

// The user as the window sees him.
struct PlanUser
{
    qint32 id = 0;
    qint32 levelId = 0;
};

PlanSetControls planSetControls(const TCBPlan &plan, const PlanUser &me);

// What the detail window holds when its action button is pressed.
struct PlanSetInput
{
    bool statusEnabled = false;
    bool qualityEnabled = false;
    int statusIndex = -1;  // the status drop-down, -1 for none
    int qualityIndex = -1; // the quality drop-down
    int priorityIndex = -1;
    QString score; // "领导评分" as typed
    double process = 0;
    int hours = 0;
    QString planText, doText, checkText, actionText, comment;
};

// The update record (skUpdatePlan): TypeID 2 progress, 3 grading, 4 a check.
// plan is the record as received, with an EndDate the tree change may have set.
TCBPlan planUpdate(const TCBPlan &plan, qint32 planId, const PlanSetInput &in, qint32 meId);

// The assignment dialog's values for a new plan (skSendPlan, before ToID and
// ToName are set per recipient).
struct NewPlan
{
    qint32 parentId = 0; // PID: the plan a sub-cycle belongs to
    qint32 meId = 0;
    double now = 0;
    double beginDate = 0;
    double planDate = 0;
    QString dayText; // the day count as typed
    int hours = 0;
    QString title;
    QString planText, doText, checkText, actionText;
    QString trueFileName, fileName;
    qint64 fileSize = 0;
    int priority = 0;
    qint32 ids[5] = {}; // IDP, IDD, IDC, IDA, IDL
};
TCBPlan newPlan(const NewPlan &in);

// "0" put in front of the trimmed text, read as a whole number: an empty
// text gives 0; nothing when the text is no whole number.
std::optional<qint32> dayCount(const QString &text);

// The two dates of a condition range: ticked, the first day at 00:00:00 and
// the second at 23:59:59; not ticked, -1 and 0.
struct DateRange
{
    bool ticked = false;
    QDate from, to;
};
std::pair<double, double> rangeDays(const DateRange &r);

// The query dialog's conditions as typed.
struct PlanQueryInput
{
    DateRange begin, plan, end;
    QString fromName, toName, title;
    QString planText, doText, checkText, actionText;
    int priority = -1, status = -1, quality = -1;
    QString theDay, dayHours, overDayBegin, overDayEnd;
    QString fromDept, toDept;
};
TCBQueryPlan planQuery(const PlanQueryInput &in);

// The statistics conditions; typeId 0 status, 1 quality.
TCBQueryCon statisticsQuery(int typeId, const DateRange &begin, const QString &dept, const QString &user);

} // namespace tavik::plans
