// Spreadsheet export of a long result list: R rows of 8 columns of Chinese
// text written to a finished .xlsx, several runs. Prints the median and the
// slowest time and the largest memory growth of a run: the peak resident
// size during the export (reset before each run) less the size before it,
// with the list already built.
//
//   bench_export [rows] [runs]      (defaults 10000 and 7)
#include "export/xlsxsheet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tavik;

namespace {

// VmRSS or VmHWM of this process, in KiB.
long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Lets VmHWM start again from the current size (Linux 4.0 and later).
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

ExportList makeList(int rows)
{
    static const QStringList depts = {QStringLiteral("办公室"), QStringLiteral("市场部"),
                                      QStringLiteral("研发中心"), QStringLiteral("财务部"),
                                      QStringLiteral("人力资源部")};
    static const QStringList names = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                                      QStringLiteral("欧阳明月"), QStringLiteral("赵六")};
    static const QStringList states = {QStringLiteral("未处理"), QStringLiteral("正在处理"),
                                       QStringLiteral("已办理"), QStringLiteral("暂停")};
    ExportList list;
    list.title = QStringLiteral("工作报表");
    list.columns = {QStringLiteral("开始时间"), QStringLiteral("部门"),  QStringLiteral("对像"),
                    QStringLiteral("标题"),     QStringLiteral("计划"),  QStringLiteral("执行"),
                    QStringLiteral("状态"),     QStringLiteral("发布者")};
    list.rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        list.rows.append({
            QStringLiteral("2024-%1-%2")
                .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                .arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
            depts.at(i % depts.size()),
            names.at(i % names.size()),
            QStringLiteral("第%1号工作任务：季度市场调研报告").arg(i + 1),
            QStringLiteral("按照部门年度计划，完成第%1项调研工作并形成书面材料，报送领导审阅。").arg(i + 1),
            QStringLiteral("已联系相关单位%1家，收集问卷，整理数据中。").arg(i % 50),
            states.at(i % states.size()),
            names.at((i + 2) % names.size()),
        });
    }
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    QTemporaryDir dir;
    const ExportList list = makeList(rows);
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));

    QList<double> ms;
    long worstGrowth = 0;
    for (int r = 0; r < runs; ++r) {
        QFile::remove(path);
        if (!resetPeak())
            std::fprintf(stderr, "bench_export: cannot reset the peak size; growth includes earlier peaks\n");
        const long before = statusKiB("VmRSS");
        QElapsedTimer t;
        t.start();
        const QString error = writeXlsx(path, list);
        const double elapsed = t.nsecsElapsed() / 1e6;
        const long peak = statusKiB("VmHWM");
        if (!error.isEmpty()) {
            std::fprintf(stderr, "bench_export: %s\n", qPrintable(error));
            return 1;
        }
        ms << elapsed;
        worstGrowth = std::max(worstGrowth, peak - before);
        std::printf("run %d: %.1f ms, memory growth %.1f MiB\n", r + 1, elapsed, (peak - before) / 1024.0);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%d rows x %lld columns, file %.1f MiB: median %.1f ms, slowest %.1f ms, "
                "largest memory growth %.1f MiB\n",
                rows, qlonglong(list.columns.size()), QFileInfo(path).size() / 1048576.0,
                ms.at(ms.size() / 2), ms.last(), worstGrowth / 1024.0);
    return 0;
}
