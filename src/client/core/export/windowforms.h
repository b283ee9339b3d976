// The two window exports: the plan detail window ("Excel", title
// "工作任务!") and the report window (title: the report's date followed by
// "工作报告"). The windows hand over the texts exactly as they show them; the
// row layout of each sheet lives here.
#pragma once

#include "export/exportdata.h"

namespace tavik {

// What the plan detail window shows, as texts (memos with their full long
// texts, drop-downs with the item shown).
struct PlanFormTexts
{
    QString issuer;   // "发布者"
    QString assignee; // "任务对像"
    QString title;    // "标题"
    QString planText, doText, checkText, actionText, reText;
    QString startDate; // "开始时间"
    QString endDate;   // "实际完成时间"
    bool endDateShown = false;
    QString dueDate;   // "要求完成时间"
    QString dayCount;  // "限办天数"
    QString priority;  // "优先级"
    QString remaining; // "剩余天数"
    QString status;    // "状态"
    QString quality;   // "质量"
    QString score;     // "领导评分"
};

// Rows 2 to 14 of the plan sheet; B10 stays empty while the end date is hidden.
ExportForm planExportForm(const PlanFormTexts &t);

inline const QString PlanFormTitle = QStringLiteral("工作任务!");

// What the report window shows.
struct ReportFormTexts
{
    QString date;     // the date text of LogDate
    QString title;    // "标题"
    QString content;  // "内容"
    QString summary;  // "总结"
    QString nextStep; // "下一步" "计划"
    QString comment;  // "领导意见"
    QString score;    // "领导评分"
    QString reviewer; // the reviewing leader's name
};

// Title "<date>工作报告", rows 2 to 7 of the report sheet.
ExportForm reportExportForm(const ReportFormTexts &t);

} // namespace tavik
