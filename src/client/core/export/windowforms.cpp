/*
 * Turns the texts of the plan and report windows into caption and value pairs for the sheet
 * writer, one row each, with the caption in column A and the value in B. After the memo rows, the
 * plan form puts a caption and its value together in one cell through labelled, two such cells to
 * a row.
 */
#include "export/windowforms.h"

namespace tavik {

namespace {

// "开始时间 2024-05-01": a caption and its value in one cell.
QString labelled(const QString &caption, const QString &value)
{
    // One space joins caption and value, so an empty value still leaves the caption with a
    // trailing space.
    return caption + u' ' + value;
}

} // namespace

ExportForm planExportForm(const PlanFormTexts &t)
{
    ExportForm f;
    f.title = PlanFormTitle;
    f.rows = {
        {QStringLiteral("发布者"), t.issuer},
        {QStringLiteral("任务对像"), t.assignee},
        {QStringLiteral("标题"), t.title},
        {QStringLiteral("计划(P)"), t.planText},
        {QStringLiteral("执行(D)"), t.doText},
        {QStringLiteral("检查(C)"), t.checkText},
        {QStringLiteral("处理(A)"), t.actionText},
        {QStringLiteral("领导意见"), t.reText},
        {labelled(QStringLiteral("开始时间"), t.startDate),
         t.endDateShown ? labelled(QStringLiteral("实际完成时间"), t.endDate) : QString()},
        {labelled(QStringLiteral("要求完成时间"), t.dueDate),
         labelled(QStringLiteral("限办天数"), t.dayCount)},
        {labelled(QStringLiteral("优先级"), t.priority), labelled(QStringLiteral("剩余天数"), t.remaining)},
        {labelled(QStringLiteral("状态"), t.status), labelled(QStringLiteral("质量"), t.quality)},
        {labelled(QStringLiteral("领导评分"), t.score), QString()},
    };
    return f;
}

ExportForm reportExportForm(const ReportFormTexts &t)
{
    ExportForm f;
    // The date text comes directly before the suffix, with no separator.
    f.title = t.date + QStringLiteral("工作报告");
    f.rows = {
        {QStringLiteral("标题"), t.title},
        {QStringLiteral("内容"), t.content},
        {QStringLiteral("总结"), t.summary},
        {QStringLiteral("下一步") + QStringLiteral("计划"), t.nextStep},
        {QStringLiteral("领导意见"), t.comment},
        {QStringLiteral("领导评分:") + t.score, QStringLiteral("领导:") + t.reviewer},
    };
    return f;
}

} // namespace tavik
