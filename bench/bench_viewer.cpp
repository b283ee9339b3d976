// The history viewer and the reader under load (offscreen):
//   render: a history of 10,000 messages laid out by Msg.xsl and shown in the
//           viewer, from open() to a filled browser (goal <= 1 s);
//   burst:  500 messages arriving within one second while the reader is open,
//           each written to the history and queued (goal: none lost, no
//           single arrival holding the UI thread 100 ms or more).
// Usage: bench_viewer [messages=10000] [burst=500]
#include "messaging/historystore.h"
#include "messaging/historyview.h"
#include "messaging/inbox.h"
#include "messaging/tfsysinfo.h"
#include "messaging/tplacardfrm.h"
#include "protocol/daynumber.h"
#include "support/fakeservices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace tavik;

namespace {

TCBMsg sample(qint32 id)
{
    TCBMsg m;
    m.id = id;
    m.FromObj = QStringLiteral("liuyang");
    m.Title = QStringLiteral("本周工作安排 %1").arg(id);
    m.Content = QStringLiteral("请各位在周五前提交本周的工作报告，并检查计划的完成情况。<附件>见服务器。");
    if (id % 10 == 0) {
        m.TrueFileName = QStringLiteral("工作安排.xls");
        m.FileName = QStringLiteral("m20261213091205123");
    }
    m.SendDateTime = daynumber::fromDateTime(QDateTime::currentDateTime());
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = argc > 1 ? atoi(argv[1]) : 10000;
    const int burst = argc > 2 ? atoi(argv[2]) : 500;
    QTemporaryDir dir;
    HistoryStore store(dir.path(), QStringLiteral("bench"), 1);
    for (int i = 1; i <= messages; ++i)
        store.SaveMsg(sample(i));

    // The transformation alone, then the whole viewer (transformation and layout).
    QElapsedTimer t;
    t.start();
    const auto html = renderHistory(dir.filePath(QStringLiteral("bench.xml")), false);
    const qint64 transformMs = t.elapsed();
    std::printf("transform: %lld ms, %lld KiB of HTML\n", transformMs,
                html ? qint64(html->size() * 2 / 1024) : -1LL);

    test::FakeAttachments attachments;
    t.restart();
    auto *viewer = new ui::TplacardFrm(dir.path(), QStringLiteral("bench"), 0, attachments);
    viewer->open();
    const qint64 renderMs = t.elapsed();
    const bool filled =
        viewer->browser()->toPlainText().contains(QStringLiteral("本周工作安排 %1").arg(messages));
    std::printf("render: %d messages shown in %lld ms%s\n", messages, renderMs,
                filled ? "" : " (INCOMPLETE)");
    delete viewer;

    if (burst <= 0)
        return filled ? 0 : 1;

    // The burst: one arrival every 2 ms on the UI thread's event loop.
    QTemporaryDir burstDir;
    HistoryStore burstStore(burstDir.path(), QStringLiteral("bench"), 1);
    MessageInbox inbox;
    inbox.setSave([&](const TCBMsg &m) { return burstStore.SaveMsg(m); });
    ui::TFSysInfo reader(inbox, [](const QString &from) { return from; });
    inbox.ProcessCBMsg(sample(0));
    inbox.open();
    reader.show();
    qint64 worst = 0;
    int sent = 0;
    QList<qint32> unread; // taken before the loop ends: quitting closes the reader
    QTimer arrivals;
    arrivals.setInterval(2);
    QElapsedTimer whole;
    whole.start();
    qint64 burstMs = 0;
    QObject::connect(&arrivals, &QTimer::timeout, &app, [&] {
        QElapsedTimer one;
        one.start();
        inbox.ProcessCBMsg(sample(++sent));
        worst = std::max(worst, one.nsecsElapsed() / 1000);
        if (sent == burst) {
            arrivals.stop();
            burstMs = whole.elapsed();
            for (const TCBMsg &m : inbox.unread())
                unread.append(m.id);
            app.quit();
        }
    });
    arrivals.start();
    app.exec();
    // Every arrival is on the unread list, in the order it came, after the
    // one the reader shows.
    bool inOrder = unread.size() == burst + 1;
    for (qsizetype i = 0; inOrder && i < unread.size(); ++i)
        inOrder = unread[i] == qint32(i);
    const qint64 written = QFileInfo(burstDir.filePath(QStringLiteral("bench.xml"))).size();
    std::printf("burst: %d messages in %lld ms, %lld unread (none lost, in order: %s), history %lld bytes, "
                "longest arrival %lld us\n",
                burst, burstMs, qint64(unread.size()), inOrder ? "yes" : "NO", written, worst);
    return filled && inOrder ? 0 : 1;
}
