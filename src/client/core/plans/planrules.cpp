/*
 * Free functions turn a plan record and dialog input into control states and protocol records,
 * with no widgets involved. planSetControls starts from the struct's defaults and applies a fixed
 * sequence of rules by role (assignee, issuer), status and grading, so a later rule overrides an
 * earlier one. planUpdate builds the record the action button sends, and newPlan builds the record
 * for a new plan. planQuery and statisticsQuery build the query records, trimming text and cutting
 * it to byte capacities through the GBK codec.
 */
#include "planrules.h"

#include "plantexts.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <cmath>
#include <limits>

namespace tavik::plans {

PlanSetControls planSetControls(const TCBPlan &plan, const PlanUser &me)
{
    PlanSetControls c;
    const bool assignee = me.id == plan.ToID;
    const bool issuer = me.id == plan.FromID;
    const bool graded = plan.Quality >= 1;
    // The status drop-down shows the plan's status (nothing for unknown ones).
    const int statusIndex = (plan.Status >= 0 && plan.Status <= 3) ? plan.Status : -1;

    c.endDateVisible = plan.EndDate >= NoEndDateBefore;
    if (issuer) {
        c.qualityEnabled = true;
        c.okVisible = true;
    }
    if (assignee) {
        c.statusEnabled = true;
        c.okVisible = true;
    }
    c.parentVisible = plan.PID > 0;
    c.childVisible = plan.SID > 0;
    // Quality can stay enabled only on a plan at status index 2; for example an issuer viewing a
    // status 1 plan loses it, and with status off as well the action button then hides.
    if (statusIndex != 2)
        c.qualityEnabled = false;
    if (!c.statusEnabled && !c.qualityEnabled)
        c.okVisible = false;
    // A non-assignee looking at a handled plan may grade it only with a level above 0, and cannot
    // move its progress.
    if (plan.Status == 2 && !assignee) {
        if (me.levelId > 0) {
            c.commentEditable = true;
            c.scoreEnabled = true;
            c.qualityEnabled = true;
            c.okVisible = true;
        }
        c.processEnabled = false;
        c.trackEnabled = false;
    }
    if (assignee || issuer)
        c.subCycleVisible = true;
    // These three are cleared for every user here, so only the assignee-and-ungraded branch below
    // can turn them back on.
    c.processEnabled = false;
    c.dayEnabled = false;
    c.hoursEnabled = false;
    if (assignee && !graded) {
        c.attachEnabled = true;
        c.stagesEditable = true;
        c.checkEditable = true;
        c.commentEditable = false;
        c.qualityEnabled = false;
        c.scoreEnabled = false;
        c.deleteVisible = false;
        c.hoursEnabled = true;
        c.processEnabled = true;
        c.dayEnabled = true;
        c.trackEnabled = true;
    }
    if (issuer && !graded && plan.Status != 2)
        c.deleteVisible = true;
    if (graded && assignee) {
        c.statusEnabled = false;
        c.okVisible = false;
        c.processEnabled = false;
        c.trackEnabled = false;
    }
    if (plan.Status == 2 && !graded && me.levelId == 3) {
        c.commentEditable = true;
        c.qualityEnabled = true;
        c.scoreEnabled = true;
        c.okVisible = true;
    }
    // Anyone but the assignee can check an open, ungraded plan, and the action button then reads
    // as a check.
    if (plan.Status != 2 && !graded && !assignee) {
        c.checkEditable = true;
        c.okVisible = true;
        c.okCaption = QStringLiteral("检查");
    }
    // Any known status past index 0 hides delete, overriding the issuer rule above; an unknown
    // status gives -1 and leaves it as it was.
    if (statusIndex > 0)
        c.deleteVisible = false;
    // Attachments follow the final state of the action button.
    c.attachEnabled = c.okVisible;
    return c;
}

TCBPlan planUpdate(const TCBPlan &plan, qint32 planId, const PlanSetInput &in, qint32 meId)
{
    TCBPlan p = plan;
    p.id = planId;
    // A status change clears the grade to -1; a grading in the branch below then sets Quality
    // again.
    if (in.statusEnabled)
        p.Quality = -1;
    if (in.qualityEnabled) {
        bool ok = false;
        const int score = in.score.trimmed().toInt(&ok);
        // A score that is not a whole number, for example "9x", is sent as 0.
        p.Inte = ok ? score : 0;
        p.ReText = in.comment;
        p.Status = -1;
        p.Quality = in.qualityIndex;
        p.TypeID = 3;
    } else {
        p.Status = in.statusIndex;
        p.TypeID = 2;
    }
    // A non-assignee pressing the button on an open, ungraded plan sends a check (TypeID 4)
    // carrying the comment.
    if ((p.Status == 0 || p.Status == 1 || p.Status == 3) && p.Quality < 1 && meId != p.ToID) {
        p.TypeID = 4;
        p.ReText = in.comment;
    }
    p.Process = qint32(std::lround(in.process));
    p.PlanText = in.planText;
    // A plan at status 2 is sent with progress 0, whatever the spin held.
    if (p.Status == 2)
        p.Process = 0;
    p.DayHours = quint32(qMax(0, in.hours));
    p.DoText = in.doText;
    p.CheckText = in.checkText;
    p.ActionText = in.actionText;
    p.priority = in.priorityIndex;
    return p;
}

std::optional<qint32> dayCount(const QString &text)
{
    bool ok = false;
    // The prefix makes an empty text parse as 0, because "" becomes "0". "12" becomes "012" and
    // gives 12, while "-3" becomes "0-3" and fails.
    const qint32 n = QString(QStringLiteral("0") + text.trimmed()).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

TCBPlan newPlan(const NewPlan &in)
{
    TCBPlan p;
    p.PID = in.parentId;
    p.FromID = in.meId;
    p.CreateDate = in.now;
    p.BeginDate = in.beginDate;
    p.PlanDate = in.planDate;
    p.TheDay = quint32(qMax(0, dayCount(in.dayText).value_or(0)));
    p.DayHours = quint32(qMax(0, in.hours));
    p.Title = in.title;
    p.PlanText = in.planText;
    p.DoText = in.doText;
    p.CheckText = in.checkText;
    p.ActionText = in.actionText;
    p.TrueFileName = in.trueFileName;
    p.FileName = in.fileName;
    // The 64-bit size is clamped into 0 to the largest qint32, so a file over 2 GiB is sent as
    // that maximum.
    p.FileSize = qint32(qBound(qint64(0), in.fileSize, qint64(std::numeric_limits<qint32>::max())));
    p.priority = in.priority;
    // Progress starts as the day span from begin to plan date, rounded; for example 45000.0 -
    // 44990.4 = 9.6 gives 10.
    p.Process = qint32(std::lround(in.planDate - in.beginDate));
    p.IDP = in.ids[0];
    p.IDD = in.ids[1];
    p.IDC = in.ids[2];
    p.IDA = in.ids[3];
    p.IDL = in.ids[4];
    return p;
}

std::pair<double, double> rangeDays(const DateRange &r)
{
    if (!r.ticked)
        return {-1, 0};
    // The end of the range is pushed to 23:59:59 so the whole last day falls inside it.
    return {daynumber::fromDateTime(QDateTime(r.from, QTime(0, 0, 0))),
            daynumber::fromDateTime(QDateTime(r.to, QTime(23, 59, 59)))};
}

namespace {

// Trimmed and cut to capacity bytes on a character boundary.
QString cut(const QString &text, int capacity)
{
    // Encoding with a byte capacity and then decoding back keeps the text within what the record's
    // GBK field holds.
    return gbk::decode(gbk::encode(text.trimmed(), capacity));
}

qint32 number(const QString &text)
{
    bool ok = false;
    const qint32 n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

TCBQueryPlan planQuery(const PlanQueryInput &in)
{
    TCBQueryPlan q;
    std::tie(q.BeginDate1, q.BeginDate2) = rangeDays(in.begin);
    std::tie(q.PlanDate1, q.PlanDate2) = rangeDays(in.plan);
    std::tie(q.EndDate1, q.EndDate2) = rangeDays(in.end);
    // Name and text conditions are cut to 20 bytes, department names to 60.
    q.FromName = cut(in.fromName, 20);
    q.ToName = cut(in.toName, 20);
    q.Title = cut(in.title, 20);
    q.PlanText = cut(in.planText, 20);
    q.DoText = cut(in.doText, 20);
    q.CheckText = cut(in.checkText, 20);
    q.ActionText = cut(in.actionText, 20);
    q.priority = in.priority;
    q.Status = in.status;
    q.Quality = in.quality;
    // Numeric conditions that fail to parse, empty ones included, become 0.
    q.TheDay = number(in.theDay);
    q.DayHours = number(in.dayHours);
    q.OverDayBegin = number(in.overDayBegin);
    q.OverDayEnd = number(in.overDayEnd);
    q.FromDeptName = cut(in.fromDept, 60);
    q.ToDeptName = cut(in.toDept, 60);
    q.AheadBegin = 0;
    q.AheadEnd = 0;
    return q;
}

TCBQueryCon statisticsQuery(int typeId, const DateRange &begin, const QString &dept, const QString &user)
{
    TCBQueryCon q;
    q.typeID = typeId;
    std::tie(q.BeginDate1, q.BeginDate2) = rangeDays(begin);
    q.DeptName = cut(dept, 60);
    q.UserName = cut(user, 20);
    return q;
}

} // namespace tavik::plans
