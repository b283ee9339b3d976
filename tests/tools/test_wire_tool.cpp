// tavik-wire as its users run it: the built program, through QProcess.
#include "tools/wirestream.h"

#include "protocol/gbk.h"
#include "protocol/protocol.h"
#include "support/wirelayout.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace tavik;
using namespace tavik::test::wire;

namespace {

// Texts of every length up to the capacity, Chinese and ASCII mixed.
QString textFor(int capacity, int salt)
{
    // The pool of characters appended after the prefix; the salt picks where in it a text starts.
    const QString words = QStringLiteral("客户回访计划进度报告联机工作日志公告");
    // Trims 0 to 2 bytes off the capacity by salt: capacity 19 with salt 4 gives want 18.
    const int want = qMax(0, capacity - salt % 3); // some full, some shorter
    // A prefix of the salt and a dash makes texts differ by salt; left(want) keeps it within want
    // even when the capacity is tiny.
    QString s = QString(QString::number(salt) + QLatin1Char('-')).left(want);
    int i = salt;
    // Appends a character only while two more bytes still fit. With want 5 and prefix "7-" (2
    // bytes), one character brings it to 4, and 4 + 2 > 5 stops the loop.
    while (gbk::byteLength(s) + 2 <= want)
        s += words.at(i++ % words.size());
    return s;
}

// Every field a value that differs by field and by kind, so a field read at
// the wrong place or from the wrong packet shows.
QJsonValue valueFor(const WireField &w, int index, int salt, const Layout &layout)
{
    // Mixes the salt and the field's index: salt 73 and index 2 give 73002.
    const qint64 n = qint64(salt) * 1000 + index;
    switch (w.type) {
    case 'I':
        // A Length gets its byte area's width less salt % 7. case 'X' shortens the area's bytes by
        // the same amount, so the count and the content agree.
        if (const WireField *area = areaOfLength(w, layout))
            return area->width - salt % 7;
        // Odd indexes give negatives and even ones large positives, so signs and high bytes are
        // both exercised.
        return (index % 2) ? -n : n * 1009;
    case 'U':
        // Above 0x7FFFFFFF, so an unsigned field read as signed would show.
        return qint64(0xF0000000LL + n);
    case 'Q':
        // Needs more than 32 bits, so a 64-bit field cut short would show.
        return qint64(0x1234567890LL * (n + 1));
    case 'D':
        // 45000.25 and 1/1024 are exact in binary, so comparing the value after the JSON round
        // trip can be exact.
        return 45000.25 + n + 1.0 / 1024;
    case 'B':
        return (salt + index) % 2 == 0;
    case 'Y':
        return (salt * 7 + index) % 256;
    case 'S':
        // The text fits in one byte less than the field's width.
        return textFor(w.width - 1, salt + index);
    case 'X': {
        // The byte pattern depends on position and salt, and is written into the JSON as hex.
        QByteArray b(w.width - salt % 7, Qt::Uninitialized);
        for (int i = 0; i < b.size(); ++i)
            b[i] = char(i * 31 + salt);
        return QString::fromLatin1(b.toHex());
    }
    }
    // Types with no case here give a JSON null; filledRecord never asks for 'P'.
    return {};
}

// Builds the JSON of a record from its transcribed layout, filling nested records through dotted
// paths; qFatal stops the test when the record has no layout.
QJsonObject filledRecord(const RecordInfo &info, int salt)
{
    const Layout *found = layoutOf(info.name);
    if (!found)
        qFatal("no layout for %s", info.name);
    const Layout &layout = *found;
    QJsonObject o;
    for (int i = 0; i < int(layout.fields.size()); ++i) {
        const WireField &w = layout.fields[i];
        // 'P' fields get no value, so they are absent from both the built record and the expected
        // line.
        if (w.type != 'P')
            setPath(o, QLatin1String(w.path), valueFor(w, i, salt, layout));
    }
    return o;
}

// The defaults, exit code -1 and crashed true, remain when the program never starts, so a failed
// start reads as a crash.
struct Run
{
    int exitCode = -1;
    bool crashed = true;
    QByteArray out;
    QByteArray err;
};

Run runWire(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    // TAVIK_WIRE is a macro that holds the path of the built program.
    p.start(QStringLiteral(TAVIK_WIRE), args);
    Run r;
    if (!p.waitForStarted())
        return r;
    // Closing the write channel ends the program's standard input; without it, a command that
    // reads stdin would wait until the timeout.
    p.write(input);
    p.closeWriteChannel();
    // The result of the wait is not checked; exit code, status and output are read whatever state
    // the process is in.
    p.waitForFinished(60000);
    r.exitCode = p.exitCode();
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QList<QByteArray> linesOf(const QByteArray &text)
{
    // Text ending in '\n' splits into a trailing empty element; dropping it makes the count equal
    // the printed lines.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestWireTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A stream with every kind that one side sends, with bytes to drop between
    // them, decodes to the values it was built from and encodes back to the
    // same bytes.
    void everyKindRoundTrips_data()
    {
        QTest::addColumn<bool>("fromServer");
        QTest::newRow("server") << true;
        QTest::newRow("client") << false;
    }

    void everyKindRoundTrips()
    {
        QFETCH(bool, fromServer);
        const Direction from = fromServer ? Direction::FromServer : Direction::FromClient;
        const QString side = fromServer ? QStringLiteral("server") : QStringLiteral("client");
        // Unassigned values, and a kind only the other side sends.
        const QByteArray drops =
            fromServer ? QByteArray("\x28\x07\x01\xFF", 4) : QByteArray("\x22\x03\x80", 3);

        QByteArray stream;
        std::vector<QJsonObject> expected;
        int kinds = 0;
        // A negative size marks a kind this side never sends on the connection. Zero marks a kind
        // that is the kind byte alone, with no record after it.
        for (const KindInfo &k : allKinds()) {
            const int size = recordSize(from, k.value);
            if (size < 0)
                continue;
            ++kinds;
            QJsonObject line;
            if (size == 0) {
                stream += char(k.value);
            } else {
                const RecordInfo *info = recordOf(from, k.value);
                // The kind's value is the salt, so records of different kinds get different
                // values.
                line = filledRecord(*info, k.value);
                QByteArray record(size, '\0');
                // fromJson writes the record's bytes into the buffer; a non-empty result is the
                // error text.
                const QString e = info->fromJson(line, record.data());
                QVERIFY2(e.isEmpty(), qPrintable(QLatin1String(k.name) + QLatin1String(": ") + e));
                stream += char(k.value) + record;
            }
            // The decoder's line must equal this object, so it carries exactly kind, from and the
            // record's fields.
            line.insert(QStringLiteral("kind"), QLatin1String(k.name));
            line.insert(QStringLiteral("from"), side);
            expected.push_back(line);
            // A drop byte follows kinds 1, 10, 19 and 28, cycling through drops: for the server,
            // kind 28 takes index 3 (0xFF); for the client, it wraps back to index 0.
            if (kinds % 9 == 1) {
                const char b = drops.at((kinds / 9) % drops.size());
                stream += b;
                expected.push_back(QJsonObject{
                    {QStringLiteral("from"), side},
                    {QStringLiteral("dropped"), QString::fromLatin1(QByteArray(1, b).toHex().toUpper())}});
            }
        }
        QCOMPARE(kinds, 30); // each side sends 30 kinds on the connection
        // Guarantees that the large records made it into the stream.
        QVERIFY(stream.size() > 10000);

        // The temporary directory and the file in it go away when dir leaves scope.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("stream.bin"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(stream);
        f.close();

        // Decode reads the file named on its command line; encode below reads standard input.
        const Run decoded = runWire({QStringLiteral("decode"), QStringLiteral("--from"), side, file});
        QVERIFY2(!decoded.crashed && decoded.exitCode == 0, decoded.err.constData());
        QVERIFY(decoded.err.isEmpty());
        const QList<QByteArray> lines = linesOf(decoded.out);
        QCOMPARE(lines.size(), qsizetype(expected.size()));
        // QJsonObject comparison ignores key order, so the prefix check is what makes kind, or
        // from on a drop, lead each line.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The kind (or the drop) leads each line.
            QVERIFY2(lines[i].startsWith(expected[size_t(i)].contains(QLatin1String("kind"))
                                             ? "{\"kind\":\""
                                             : "{\"from\":\""),
                     lines[i].left(60).constData());
            const QJsonObject got = QJsonDocument::fromJson(lines[i]).object();
            QVERIFY2(got == expected[size_t(i)], lines[i].left(200).constData());
        }

        // Encodes the decoder's own output, so the whole chain must reproduce the original bytes.
        const Run encoded = runWire({QStringLiteral("encode"), QStringLiteral("--from"), side}, decoded.out);
        QVERIFY2(!encoded.crashed && encoded.exitCode == 0, encoded.err.constData());
        // Compares sizes first, so a length mismatch gets a clear message before the byte
        // comparison.
        QCOMPARE(encoded.out.size(), stream.size());
        QVERIFY(encoded.out == stream);
    }

    void encodeErrors_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Valid lines placed before a bad one check that the reported line number counts them.
        const QByteArray good = R"({"kind":"skMove","from":"client","FromID":1,"ToID":2,"TypeID":1})"
                                "\n";
        QTest::newRow("malformed JSON")
            << "client" << good + R"({"kind":"skMove",)" << 1 << "line 2: not valid JSON";
        QTest::newRow("not an object")
            << "client" << QByteArray("[1,2]") << 1 << "line 1: expects one JSON object";
        QTest::newRow("no kind") << "client" << QByteArray(R"({"from":"client","ToID":2})") << 1
                                 << "line 1: expects \"kind\"";
        QTest::newRow("unknown kind")
            << "client" << good + "\n" + R"({"kind":"skNope"})" << 1 << "line 3: unknown kind \"skNope\"";
        QTest::newRow("kind the client never sends") << "client" << QByteArray(R"({"kind":"skLoginResult"})")
                                                     << 1 << "line 1: the client sends no skLoginResult";
        QTest::newRow("datagram kind") << "server" << QByteArray(R"({"kind":"skBuildFile"})") << 1
                                       << "line 1: skBuildFile travels only in UDP datagrams";
        QTest::newRow("other direction's line")
            << "client" << QByteArray(R"({"kind":"skMove","from":"server"})") << 1
            << "line 1: \"from\" must be \"client\"";
        QTest::newRow("unknown field")
            << "client" << good + R"({"kind":"skMove","Bogus":1})" << 1 << "line 2: unknown field \"Bogus\"";
        QTest::newRow("field on a kind without record")
            << "server" << QByteArray(R"({"kind":"skOnlineCheck","Seq":3})") << 1
            << "line 1: unknown field \"Seq\"";
        QTest::newRow("out of range")
            << "client" << good + good + R"({"kind":"skMove","ToID":2147483648})" << 1
            << "line 3: field \"ToID\" is out of range -2147483648..2147483647";
        QTest::newRow("nested out of range")
            << "server" << QByteArray(R"({"kind":"skSendBranch","BranchData":{"ID":-2147483649}})") << 1
            << "line 1: field \"BranchData.ID\" is out of range";
        QTest::newRow("wrong type") << "client" << QByteArray(R"({"kind":"skMove","ToID":"2"})") << 1
                                    << "line 1: field \"ToID\" expects an integer";
        // 14 Chinese characters take 28 GBK bytes, and LoginName holds 20.
        QTest::newRow("text too long for GBK capacity")
            << "client" << QByteArray(R"({"kind":"skLogin","LoginName":"张三李四王五赵六钱七孙八周九"})") << 1
            << "line 1: field \"LoginName\" takes 28 bytes, more than its 20";
        QTest::newRow("not hexadecimal")
            << "server" << QByteArray(R"({"kind":"skUpdateText","Content":"zz"})") << 1
            << "line 1: field \"Content\" is not hexadecimal";
        QTest::newRow("dropped byte that is a kind")
            << "server" << QByteArray(R"({"from":"server","dropped":"2B"})") << 1
            << "line 1: byte 2B is a kind that the server sends";
        QTest::newRow("dropped not one byte")
            << "server" << QByteArray(R"({"dropped":"2828"})") << 1 << "line 1: \"dropped\" expects one byte";
        // Errors in the command line exit with 2; errors in the input lines exit with 1.
        QTest::newRow("no direction") << "" << good << 2 << "needs --from server or --from client";
        QTest::newRow("bad direction") << "both" << good << 2 << "needs --from server or --from client";
    }

    // Every refusal names the line, fails, and writes nothing at all.
    void encodeErrors()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QStringList args{QStringLiteral("encode")};
        // An empty direction leaves --from out entirely.
        if (!from.isEmpty())
            args << QStringLiteral("--from") << from;
        const Run r = runWire(args, input);
        QVERIFY(!r.crashed);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        // Output is shown as hex, so stray bytes are visible.
        QVERIFY2(r.out.isEmpty(), r.out.toHex().constData());
    }

    void encodeAcceptsBlankLinesAndMissingFields()
    {
        const Run r = runWire({QStringLiteral("encode"), QStringLiteral("--from"), QStringLiteral("client")},
                              "\n  \r\n{\"kind\":\"skMove\",\"ToID\":258}\r\n\n{\"kind\":\"skDeptPlan\"}");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.toHex(), QByteArray("49"
                                           "00000000"
                                           "02010000"
                                           "00000000"
                                           "40"));
    }

    void truncatedStream()
    {
        TCBSendBranch branch;
        branch.BranchData.Name = QStringLiteral("技术部");
        TCBPlan plan;
        plan.Title = QStringLiteral("客户回访");
        // skOnlineCheck from the server is the kind byte alone.
        const QByteArray whole = packet(skOnlineCheck) + packet(skSendBranch, branch);
        // left(100) keeps skSendPlan's kind byte and only 99 bytes of its record.
        const QByteArray stream = whole + packet(skSendPlan, plan).left(100);
        const Run r =
            runWire({QStringLiteral("decode"), QStringLiteral("--from"), QStringLiteral("server")}, stream);
        QVERIFY(!r.crashed);
        QCOMPARE(r.exitCode, 1);
        // The complete packets before the cut are shown.
        const QList<QByteArray> lines = linesOf(r.out);
        // skOnlineCheck and skSendBranch decode; the cut skSendPlan prints no line.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].contains("\"Name\":\"技术部\""));
        QVERIFY2(r.err.contains("skSendPlan") && r.err.contains("byte offset 90"), r.err.constData());

        // Cut right after a packet: nothing is missing.
        const Run clean =
            runWire({QStringLiteral("decode"), QStringLiteral("--from"), QStringLiteral("server")}, whole);
        QCOMPARE(clean.exitCode, 0);
        QVERIFY(clean.err.isEmpty());
    }

    void droppedBytes()
    {
        // 0x28 is unassigned, skLogin comes only from a client; skOnlineCheck
        // from the server is the kind byte alone.
        const QByteArray stream("\x28\x01\x06\x28", 4);
        const Run r =
            runWire({QStringLiteral("decode"), QStringLiteral("--from"), QStringLiteral("server")}, stream);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("{\"from\":\"server\",\"dropped\":\"28\"}\n"
                                   "{\"from\":\"server\",\"dropped\":\"01\"}\n"
                                   "{\"kind\":\"skOnlineCheck\",\"from\":\"server\"}\n"
                                   "{\"from\":\"server\",\"dropped\":\"28\"}\n"));
        // The drop lines encode back to the very bytes they came from.
        const Run back =
            runWire({QStringLiteral("encode"), QStringLiteral("--from"), QStringLiteral("server")}, r.out);
        QCOMPARE(back.exitCode, 0);
        QCOMPARE(back.out.toHex(), stream.toHex());
    }

    // Whatever the bytes, the dissector ends normally.
    void garbageNeverCrashes()
    {
        QByteArray junk(200000, Qt::Uninitialized);
        // A fixed-seed xorshift gives the same junk on every run, so a failure can be repeated.
        quint32 x = 2463534242u;
        for (char &c : junk) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        for (const char *side : {"server", "client"}) {
            const Run r =
                runWire({QStringLiteral("decode"), QStringLiteral("--from"), QLatin1String(side)}, junk);
            QVERIFY(!r.crashed);
            // 1 is allowed, since the junk may end in the middle of a packet.
            QVERIFY(r.exitCode == 0 || r.exitCode == 1);
            // More than 100 lines shows the decoder carries on past bad bytes instead of stopping
            // at the first.
            QVERIFY(linesOf(r.out).size() > 100);
        }
    }

    void unreadableFile()
    {
        const Run r = runWire({QStringLiteral("decode"), QStringLiteral("--from"), QStringLiteral("server"),
                               QStringLiteral("/nonexistent/stream.bin")});
        // A file that cannot be read exits with 2, and nothing reaches standard output.
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains("/nonexistent/stream.bin"));
        QVERIFY(r.out.isEmpty());
    }

    // `tavik-wire kinds` prints the table of the 44 kinds, and docs/protocol.md
    // carries it as printed.
    void documentedKindTable()
    {
        const Run r = runWire({QStringLiteral("kinds")});
        QCOMPARE(r.exitCode, 0);
        const QString table = QString::fromUtf8(r.out);
        const QStringList rows = table.split(u'\n', Qt::SkipEmptyParts);
        // A header row and a separator row, then one row per kind.
        QCOMPARE(rows.size(), 2 + 44);
        QCOMPARE(rows[0],
                 QStringLiteral("| Kind | Value | Client to server | Server to client | Carried in |"));
        QCOMPARE(rows[1], QStringLiteral("|---|---|---|---|---|"));
        // One row of each shape, in the order of the kind values.
        const QStringList samples = {
            QStringLiteral("| `skLogin` | 0x01 | `TCBLogin` 120 | — | the connection |"),
            QStringLiteral(
                "| `skOnlineCheck` | 0x06 | `TCBOnLineCheck` 4 | kind byte alone | the connection |"),
            QStringLiteral(
                "| `skQueryPlan` | 0x30 | `TCBQueryPlan` 360 | `TCBSendQury` 1664 | the connection |"),
            QStringLiteral("| `skBuildFile` | 0x3A | — | `TCBUpdateFile` 24 | UDP datagrams |"),
            QStringLiteral("| `skServer` | 0x3C | kind byte alone | kind byte alone | UDP datagrams |"),
            QStringLiteral("| `skDeptPlan` | 0x40 | kind byte alone | — | the connection |"),
            QStringLiteral("| `skMove` | 0x49 | `TCBMove` 12 | — | the connection |"),
        };
        // Each sample must come after the one before; starting at 0 also keeps the first sample
        // off the header row.
        qsizetype at = 0;
        for (const QString &sample : samples) {
            const qsizetype found = rows.indexOf(sample);
            QVERIFY2(found > at, qPrintable(sample));
            at = found;
        }
        // skMove, the highest value among the samples, closes the table.
        QCOMPARE(rows.last(), samples.last());

        QFile doc(QStringLiteral(TAVIK_SOURCE_DIR "/docs/protocol.md"));
        QVERIFY(doc.open(QIODevice::ReadOnly));
        // The document must contain the printed table verbatim, character for character.
        QVERIFY2(QString::fromUtf8(doc.readAll()).contains(table),
                 "docs/protocol.md: regenerate the table with `tavik-wire kinds`");
    }
};

QTEST_GUILESS_MAIN(TestWireTool)
#include "test_wire_tool.moc"
