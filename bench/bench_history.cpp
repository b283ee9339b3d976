// Appending one message to a history file of 10, 100, 100,000 messages: an
// append writes over the closing tag in place, so its cost must not grow with
// the file. Each iteration appends to the same prepared file, cut back to its
// prepared length between iterations (outside the timing).
#include "messaging/historystore.h"
#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tavik;

namespace {

TCBMsg sample(qint32 id)
{
    TCBMsg m;
    m.id = id;
    m.FromObj = QStringLiteral("liuyang");
    m.Title = QStringLiteral("本周工作安排");
    m.Content = QStringLiteral("请各位在周五前提交本周的工作报告，并检查计划的完成情况。<附件>见服务器。");
    m.SendDateTime = daynumber::fromDateTime(QDateTime::currentDateTime());
    return m;
}

void BM_Append(benchmark::State &state)
{
    QTemporaryDir dir;
    HistoryStore store(dir.path(), QStringLiteral("bench"), 1);
    const QString path = store.path(HistoryKind::Received);
    // The file as many appends would have left it, written in one go.
    {
        QByteArray bytes = historyHeader(1, 1);
        bytes.chop(8);
        const QByteArray line = gbk::encode(messageElement(sample(1), QStringLiteral("liuyang"))) + "\r\n";
        for (int64_t i = 0; i < state.range(0); ++i)
            bytes += line;
        bytes += "</Log>\r\n";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the history file");
            return;
        }
    }
    const qint64 prepared = QFileInfo(path).size();
    const TCBMsg m = sample(2);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::resize(path, prepared - 8);
        {
            QFile f(path);
            f.open(QIODevice::Append);
            f.write("</Log>\r\n");
        }
        state.ResumeTiming();
        if (!store.SaveMsg(m))
            state.SkipWithError("append failed");
    }
    state.counters["file_MB"] = double(prepared) / 1e6;
}
BENCHMARK(BM_Append)->Arg(10)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
