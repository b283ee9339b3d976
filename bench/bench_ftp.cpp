// Attachment transfers of a large file on loopback, against pyftpdlib
// (python3-pyftpdlib). Each round uploads and downloads the file through the
// client's attachment service (worker thread, progress shown in Gauge1 of a
// real main window) and through the curl command line, on the same server
// and file, in turn. While the service transfers, a 5 ms timer on the UI
// thread records the longest gap between its ticks.
// Goals: throughput >= 80% of curl's; no UI gap above 50 ms.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIK_BENCH=ON -DBUILD_TESTING=OFF
//   cmake --build build-bench --target bench_ftp && QT_QPA_PLATFORM=offscreen build-bench/bench/bench_ftp
//   [rounds] [MiB]
//
// One transfer as a whole process, for timing from outside against curl:
//   bench_ftp --serve ROOT                   starts the server, prints its port, runs until killed
//   bench_ftp --get PORT NAME PATH           downloads ROOT/att/NAME to PATH through the service
//   bench_ftp --put PORT FILE                uploads FILE into att/ through the service
#include "attachments/attachmentscontroller.h"
#include "attachments/ftpattachments.h"
#include "directory/directory.h"
#include "directory/varnix.h"
#include "session/session.h"
#include "shell/fmain.h"
#include "support/ftppeer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavik;
using namespace tavik::ui;
using tavik::test::FtpPeer;

namespace {

// Shared by the local server, the service's settings and the curl URLs, so all three log in the
// same way.
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-pw");

// One transfer's wall time, the longest gap between UI timer ticks, and the success flag from the
// finished signal.
struct Run
{
    double seconds = 0;
    qint64 longestGapMs = 0;
    // Stays false when an upload never starts or when the finished signal reports failure.
    bool ok = false;
};

// The client side: the shell's main window with the attachment service as
// the program builds it, dialogs answered in advance.
struct Client
{
    Varnix v;
    Directory dir;
    // Declared after v and dir, so both are constructed before the session that takes them.
    Session session{v, dir};
    TFMain window;
    // Returned by the file-choice hooks; callers set them before each transfer.
    QString uploadChoice;
    QString saveChoice;
    // Members are destroyed in reverse order, so controller, which is built on *ftp, goes before
    // ftp.
    std::unique_ptr<FtpAttachments> ftp;
    std::unique_ptr<AttachmentsController> controller;

    explicit Client(quint16 port)
    {
        v.ClientFtp = true;
        v.ftpPath = QStringLiteral("att");
        FtpAttachments::Hooks h;
        h.chooseUpload = [this](QWidget *) { return uploadChoice; };
        h.chooseSave = [this](QWidget *, const QString &) { return saveChoice; };
        // Overwrites are always confirmed and messages go to stderr, so no dialog can stop a run.
        h.confirmOverwrite = [](QWidget *) { return true; };
        h.message = [](QWidget *, const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
        h.open = [](const QUrl &) { return true; };
        ftp = std::make_unique<FtpAttachments>(v, h);
        controller = std::make_unique<AttachmentsController>(*ftp, session, window);
        window.show();
        FtpSettings s;
        s.available = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.user = kUser;
        s.password = kPassword;
        // The server settings are applied last, after the hooks, controller and window are in
        // place.
        ftp->configure(s);
    }

    // Runs one transfer with the UI clock ticking.
    Run transfer(bool upload, const QString &remoteName, qint64 size)
    {
        Run run;
        QEventLoop loop;
        QElapsedTimer clock;
        qint64 lastTick = 0;
        QTimer ticker;
        ticker.setInterval(5);
        // Each 5 ms tick records the time since the previous tick; a UI thread busy with the
        // transfer shows up as a gap well above 5. lastTick starts at 0, so the first gap is
        // measured from clock.start().
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.elapsed();
            run.longestGapMs = std::max(run.longestGapMs, now - lastTick);
            lastTick = now;
        });
        // Either finished signal ends the local loop; the loop is the context object, so these
        // handlers cannot run after it is gone.
        QObject::connect(ftp.get(), &Attachments::uploadFinished, &loop, [&](const QString &, bool ok) {
            run.ok = ok;
            loop.quit();
        });
        QObject::connect(ftp.get(), &FtpAttachments::downloadFinished, &loop, [&](const QString &, bool ok) {
            run.ok = ok;
            loop.quit();
        });
        clock.start();
        ticker.start();
        if (upload) {
            // The file comes from the chooseUpload hook, which returns uploadChoice; if nothing
            // was started, the run returns with ok false and no loop is entered.
            const auto a = ftp->upload(nullptr, AttachmentPrefix::Item, ConnectFailure::Balloon);
            if (!a)
                return run;
        } else {
            // Saves remoteName to the path the chooseSave hook returns, which is saveChoice.
            ftp->download(nullptr, {QStringLiteral("x.bin"), remoteName, size});
        }
        loop.exec();
        run.seconds = clock.nsecsElapsed() / 1e9;
        // Drops this run's handlers on ftp, so the next transfer's signals do not reach them.
        QObject::disconnect(ftp.get(), nullptr, &loop, nullptr);
        return run;
    }
};

QString curlUrl(quint16 port, const QString &name)
{
    return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/att/%4").arg(kUser, kPassword).arg(port).arg(name);
}

// The time includes starting the curl process; a failure is printed, but its time is still
// returned and counted.
double runCurl(const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS")} + args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "curl failed: %s\n", p.readAllStandardError().constData());
    return t.nsecsElapsed() / 1e9;
}

// Fills one 1 MiB block with seeded random words and writes it repeatedly, trimming the last
// write: 2.5 MiB is written as 1, 1 and 0.5 MiB. Returns true only if the file ends at exactly
// size.
bool makeFile(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator rng(7);
    // block.size() / 4 words, because the bytes are filled as quint32.
    rng.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (qint64 done = 0; done < size; done += block.size())
        f.write(block.constData(), std::min<qint64>(block.size(), size - done));
    return f.size() == size;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An empty list gives 0 rather than indexing.
    return v.empty() ? 0 : v[v.size() / 2];
}

int serve(const QString &root)
{
    FtpPeer::Options o;
    o.user = kUser;
    o.password = kPassword;
    o.root = root;
    QDir(root).mkpath(QStringLiteral("att"));
    auto peer = FtpPeer::start(o);
    if (!peer->isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(peer->whyNot()));
        return 1;
    }
    // The port goes to stdout and is flushed at once, so a parent reading the pipe sees it before
    // the event loop starts.
    std::printf("%u\n", peer->port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The mode comes from argv[1] and the argument count: --put needs 4 arguments, --get needs 5;
    // anything else runs the comparison rounds.
    if (args.size() >= 3 && args.at(1) == QStringLiteral("--serve"))
        return serve(args.at(2));
    const bool put = args.size() >= 4 && args.at(1) == QStringLiteral("--put");
    const bool get = args.size() >= 5 && args.at(1) == QStringLiteral("--get");
    if (put || get) {
        Client c(args.at(2).toUShort());
        if (put)
            c.uploadChoice = args.at(3);
        else
            c.saveChoice = args.at(4);
        const Run r = c.transfer(put, put ? QString() : args.at(3), 0);
        std::printf("%s %.3f s, longest UI gap %lld ms\n", r.ok ? "ok" : "FAILED", r.seconds,
                    static_cast<long long>(r.longestGapMs));
        return r.ok ? 0 : 1;
    }

    const int rounds = args.size() > 1 ? args.at(1).toInt() : 3;
    const qint64 mib = args.size() > 2 ? args.at(2).toLongLong() : 200;
    // MiB to bytes, e.g. the default 200 becomes 209,715,200.
    const qint64 size = mib << 20;
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source.bin"));
    if (!makeFile(source, size))
        return 1;
    FtpPeer::Options o;
    o.user = kUser;
    o.password = kPassword;
    auto peer = FtpPeer::start(o);
    if (!peer->isReady()) {
        std::fprintf(stderr, "no FTP peer: %s\n", qPrintable(peer->whyNot()));
        return 1;
    }
    QDir(peer->root()).mkpath(QStringLiteral("att"));
    // A fixed name copied straight into the server's att directory, so both downloaders read the
    // same file no matter what the uploads did.
    const QString stored = QStringLiteral("p20260101000000000");
    QFile::copy(source, peer->root() + QStringLiteral("/att/") + stored);

    Client client(peer->port());
    std::vector<double> upOurs, upCurl, downOurs, downCurl;
    qint64 longestGap = 0;
    bool allOk = true;
    std::printf("file %lld MiB, %d rounds\n", static_cast<long long>(mib), rounds);
    for (int i = 0; i < rounds; ++i) {
        client.uploadChoice = source;
        const Run up = client.transfer(true, {}, size);
        const double upC =
            runCurl({QStringLiteral("-T"), source, curlUrl(peer->port(), QStringLiteral("curl-up.bin"))});
        client.saveChoice = work.filePath(QStringLiteral("ours.bin"));
        const Run down = client.transfer(false, stored, size);
        const double downC = runCurl(
            {QStringLiteral("-o"), work.filePath(QStringLiteral("curl.bin")), curlUrl(peer->port(), stored)});
        // A round counts as passed only if both service transfers succeeded and the download
        // reached the full size; curl's results are not checked.
        allOk =
            allOk && up.ok && down.ok && QFileInfo(work.filePath(QStringLiteral("ours.bin"))).size() == size;
        upOurs.push_back(up.seconds);
        upCurl.push_back(upC);
        downOurs.push_back(down.seconds);
        downCurl.push_back(downC);
        longestGap = std::max({longestGap, up.longestGapMs, down.longestGapMs});
        std::printf(
            "round %d: upload %.0f vs curl %.0f MiB/s (gap %lld ms), download %.0f vs curl %.0f MiB/s (gap "
            "%lld ms)\n",
            i + 1, mib / up.seconds, mib / upC, static_cast<long long>(up.longestGapMs), mib / down.seconds,
            mib / downC, static_cast<long long>(down.longestGapMs));
        std::fflush(stdout);
    }
    // Throughput is size over the median time, e.g. 200 MiB in 0.5 s is 400 MiB/s.
    const double up = mib / median(upOurs), upC = mib / median(upCurl);
    const double down = mib / median(downOurs), downC = mib / median(downCurl);
    std::printf("median upload:   ours %.0f MiB/s, curl %.0f MiB/s, ratio %.2f\n", up, upC, up / upC);
    std::printf("median download: ours %.0f MiB/s, curl %.0f MiB/s, ratio %.2f\n", down, downC, down / downC);
    std::printf("longest UI thread gap during transfers: %lld ms\n", static_cast<long long>(longestGap));
    if (!allOk)
        std::printf("SOME TRANSFERS FAILED\n");
    return allOk ? 0 : 1;
}
