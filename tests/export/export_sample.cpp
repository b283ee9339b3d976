// Writes the sample workbooks drawn for docs/ (scripts/screenshot-export):
// a plan query result list ("工作报表", the plan window's 19 columns, one row
// without a quality grade) and the plan window's export.
//
//   export_sample FOLDER
#include "export/windowforms.h"
#include "export/xlsxsheet.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace tavik;
using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A missing folder argument prints the usage and exits with 2, which keeps it apart from a
    // write failure (1).
    if (argc < 2) {
        std::fprintf(stderr, "usage: export_sample FOLDER\n");
        return 2;
    }
    // The folder is not created here; if it does not exist, writeXlsx's error reports it.
    const QDir dir(QString::fromLocal8Bit(argv[1]));

    ExportList list;
    list.title = QStringLiteral("工作报表");
    // The 19 captions match the width of the first two rows, each of which has one cell per
    // column.
    list.columns = QStringList{u"开始时间"_s, u"部门"_s,     u"对像"_s,     u"标题"_s,   u"优先级"_s,
                               u"计划"_s,     u"执行"_s,     u"检查"_s,     u"处理"_s,   u"领导点评"_s,
                               u"状态"_s,     u"计划时间"_s, u"限办时间"_s, u"小时数"_s, u"完成时间"_s,
                               u"发布者"_s,   u"进度"_s,     u"分数"_s,     u"质量"_s};
    list.rows = {
        {u"2024-05-06"_s, u"市场部"_s, u"张三"_s, u"季度市场调研"_s, u"较急"_s, u"走访十家客户"_s,
         u"已走访六家"_s, u"材料齐全"_s, u"汇总成文"_s, u"抓紧"_s, u"正在处理"_s, u"2024-05-06 09:00:00"_s,
         u"10"_s, u"0"_s, QString(), u"王五"_s, u"60"_s, u"0"_s, u"质量待定"_s},
        {u"2024-05-02"_s, u"研发中心"_s, u"欧阳明月"_s, u"导出功能"_s, u"紧急"_s, u"写入表格文件"_s,
         u"完成并测试"_s, u"已检查"_s, u"无"_s, u"很好"_s, u"已办理"_s, u"2024-05-02 14:30:00"_s, u"5"_s,
         u"4"_s, u"2024-05-07 17:45:00"_s, u"王五"_s, u"100"_s, u"95"_s, u"全面完成质量"_s},
        // No grade: the row has no quality cell.
        {u"2024-05-08"_s, u"办公室"_s, u"李四"_s, u"=会议纪要"_s, u"普通"_s, u"整理周会纪要"_s, QString(),
         QString(), QString(), QString(), u"未处理"_s, u"2024-05-08 08:30:00"_s, u"2"_s, u"0"_s, QString(),
         u"赵六"_s, u"0"_s, u"0"_s},
    };

    PlanFormTexts t;
    t.issuer = u"王五"_s;
    t.assignee = u"欧阳明月"_s;
    t.title = u"导出功能"_s;
    t.planText = u"把查询结果写入表格文件"_s;
    t.doText = u"完成并测试"_s;
    t.checkText = u"已检查"_s;
    t.actionText = u"无"_s;
    t.reText = u"很好"_s;
    t.startDate = u"2024-05-02"_s;
    t.dueDate = u"2024-05-07"_s;
    t.dayCount = u"5"_s;
    t.priority = u"紧急"_s;
    t.remaining = u"0"_s;
    t.status = u"进行中"_s;
    t.quality = u"质量待定"_s;
    t.score = u"0"_s;
    // The form still carries the other texts, so only the end date cell is left out.
    t.endDateShown = false; // B10 stays empty

    // Both workbooks are written while the initializer list is built, before either error is
    // checked, so a failed list.xlsx does not stop plan.xlsx from being written.
    for (const auto &[name, error] :
         {std::pair{u"list.xlsx"_s, writeXlsx(dir.filePath(u"list.xlsx"_s), list)},
          std::pair{u"plan.xlsx"_s, writeXlsx(dir.filePath(u"plan.xlsx"_s), planExportForm(t))}}) {
        // writeXlsx returns an empty string on success; the first non-empty error is printed with
        // its file name, and the program exits with 1.
        if (!error.isEmpty()) {
            std::fprintf(stderr, "export_sample: %s: %s\n", qPrintable(name), qPrintable(error));
            return 1;
        }
    }
    return 0;
}
