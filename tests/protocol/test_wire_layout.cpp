// Every record is filled with a distinctive value in every field, encoded, and
// its bytes are read back at the published offsets and widths. Bytes that no
// field covers (alignment gaps, pointers) must be zero.
#include "protocol/gbk.h"
#include "protocol/protocol.h"
#include "support/wirelayout.h"

#include <QJsonDocument>
#include <QTest>

#include <cstring>
#include <vector>

using namespace tavik;
using namespace tavik::test::wire;

namespace {

// A text that fills a String[n] exactly: double-byte characters, and one
// ASCII letter first when n is odd.
QString fullText(int capacity, int salt)
{
    QString s;
    if (capacity % 2)
        s += QChar(u'a' + salt % 26);
    const QString han = QStringLiteral("联机工作计划报告");
    for (int i = 0; i < capacity / 2; ++i)
        s += han.at((i + salt) % han.size());
    return s;
}

QByteArray pattern(int n, int salt)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + salt) | 1);
    return b;
}

// The value every field gets, by kind and position; all different and with
// no zero byte at the low end, so a shifted or cut field shows.
QJsonValue valueFor(const WireField &w, int index, const Layout &layout)
{
    switch (w.type) {
    case 'I':
        // The used length of a byte area must stay within the area.
        if (const WireField *area = areaOfLength(w, layout))
            return area->width - 5;
        return qint64(-(1000003LL * (index + 1)));
    case 'U':
        return qint64(0xF0000000LL + 7919LL * index);
    case 'Q':
        return qint64(-(0x123456789ALL + index));
    case 'D':
        return 45000.25 + index;
    case 'B':
        return true;
    case 'Y':
        return 0xA0 + index;
    case 'S':
        return fullText(w.width - 1, index);
    case 'X':
        return QString::fromLatin1(pattern(w.width - 5, index).toHex());
    }
    return {};
}

template <class T>
T readLE(const QByteArray &b, int offset)
{
    T v;
    std::memcpy(&v, b.constData() + offset, sizeof v);
    return v;
}

} // namespace

class TestWireLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyRecord_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(layouts().size()); ++i)
            QTest::newRow(layouts()[i].record) << i;
    }

    void everyRecord()
    {
        QFETCH(int, index);
        const Layout &layout = layouts()[index];
        const RecordInfo *info = recordByName(QLatin1String(layout.record));
        QVERIFY2(info, layout.record);
        QCOMPARE(info->size, layout.size);

        QJsonObject in;
        for (int i = 0; i < int(layout.fields.size()); ++i) {
            const WireField &w = layout.fields[i];
            if (w.type != 'P')
                setPath(in, QLatin1String(w.path), valueFor(w, i, layout));
        }
        QByteArray bytes(info->size, char(0x5A));
        const QString error = info->fromJson(in, bytes.data());
        QVERIFY2(error.isEmpty(), qPrintable(error));

        std::vector<bool> covered(size_t(layout.size), false);
        for (int i = 0; i < int(layout.fields.size()); ++i) {
            const WireField &w = layout.fields[i];
            QVERIFY(w.offset + w.width <= layout.size);
            const QJsonValue v = valueFor(w, i, layout);
            const QByteArray at = bytes.mid(w.offset, w.width);
            const QByteArray what = QByteArray(layout.record) + '.' + w.path;
            switch (w.type) {
            case 'I':
                QCOMPARE(readLE<qint32>(bytes, w.offset), qint32(v.toInteger()));
                break;
            case 'U':
                QCOMPARE(readLE<quint32>(bytes, w.offset), quint32(v.toInteger()));
                break;
            case 'Q':
                QCOMPARE(readLE<qint64>(bytes, w.offset), qint64(v.toInteger()));
                break;
            case 'D':
                QCOMPARE(readLE<double>(bytes, w.offset), v.toDouble());
                break;
            case 'B':
                QCOMPARE(int(quint8(at[0])), 1);
                break;
            case 'Y':
                QCOMPARE(int(quint8(at[0])), int(v.toInteger()));
                break;
            case 'S': {
                const QByteArray text = gbk::encode(v.toString());
                QCOMPARE(text.size(), w.width - 1);
                QVERIFY2(int(quint8(at[0])) == w.width - 1, what.constData());
                QCOMPARE(at.mid(1), text);
                break;
            }
            case 'X':
                QCOMPARE(at.left(w.width - 5), QByteArray::fromHex(v.toString().toLatin1()));
                QCOMPARE(at.mid(w.width - 5), QByteArray(5, '\0'));
                break;
            case 'P':
                QCOMPARE(at, QByteArray(4, '\0'));
                break;
            default:
                QFAIL(what.constData());
            }
            for (int k = w.offset; k < w.offset + w.width; ++k) {
                QVERIFY2(!covered[size_t(k)], what.constData());
                covered[size_t(k)] = true;
            }
        }
        for (int k = 0; k < layout.size; ++k) {
            if (!covered[size_t(k)])
                QVERIFY2(
                    bytes[k] == 0,
                    qPrintable(
                        QStringLiteral("%1: gap byte %2 not zero").arg(QLatin1String(layout.record)).arg(k)));
        }

        // And back: the same values come out of the bytes.
        QCOMPARE(info->toJson(bytes.constData()), in);
    }

    // Every kind the table carries, both directions, names a record whose size
    // is the published one.
    void kindTable_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fromClient");
        QTest::addColumn<int>("fromServer");
        // -1: not accepted on the connection in that direction; 0: kind byte alone.
        // clang-format off
        const struct { quint8 kind; int c; int s; } rows[] = {
            {0x01, 120, -1}, {0x02, 28, 28}, {0x03, -1, 756}, {0x04, -1, 88}, {0x05, -1, 300},
            {0x06, 4, 0}, {0x23, 16, 16}, {0x24, 816, -1}, {0x25, -1, 488}, {0x26, 68, -1},
            {0x27, -1, 48}, {0x29, -1, 512}, {0x2A, 8, -1}, {0x2B, 1656, 1656}, {0x2C, 1656, 1656},
            {0x2D, 1656, 1656}, {0x2E, -1, 1656}, {0x2F, -1, 1656}, {0x30, 360, 1664}, {0x31, 512, -1},
            {0x32, 1344, 256}, {0x33, 1344, 1344}, {0x34, 1344, 1352}, {0x35, 1656, 1656},
            {0x36, 488, 816}, {0x37, -1, 144}, {0x38, -1, 152}, {0x39, 112, -1},
            {0x3A, -1, -1}, {0x3B, -1, -1}, {0x3C, -1, -1}, // datagrams only
            {0x3D, 1344, -1}, {0x3E, 1344, 1344}, {0x3F, 816, 816}, {0x40, 0, -1}, {0x41, 208, -1},
            {0x42, -1, 496}, {0x43, 1488, 160}, {0x44, 1488, 1488}, {0x45, 1488, 1488},
            {0x46, 1488, 1496}, {0x47, 1936, 1936}, {0x48, 101, -1}, {0x49, 12, -1},
            // unassigned values
            {0x00, -1, -1}, {0x07, -1, -1}, {0x22, -1, -1}, {0x28, -1, -1}, {0x4A, -1, -1}, {0xFF, -1, -1},
        };
        // clang-format on
        for (const auto &r : rows)
            QTest::addRow("0x%02X", r.kind) << int(r.kind) << r.c << r.s;
    }

    void kindTable()
    {
        QFETCH(int, kind);
        QFETCH(int, fromClient);
        QFETCH(int, fromServer);
        QCOMPARE(recordSize(Direction::FromClient, quint8(kind)), fromClient);
        QCOMPARE(recordSize(Direction::FromServer, quint8(kind)), fromServer);
    }

    void datagramRecords()
    {
        QCOMPARE(recordOf(Direction::FromServer, skBuildFile)->size, 24);
        QCOMPARE(recordOf(Direction::FromServer, skUpdateFile)->size, 1040);
        QVERIFY(kindInfo(skServer)->datagram);
        QCOMPARE(kindByName(u"skMove")->value, skMove);
        QCOMPARE(int(allKinds().size()), 44);
    }

    // A Boolean byte of any non-zero value reads as true and is written back as 1.
    void booleanReadsAnyNonZero()
    {
        QByteArray b(28, '\0');
        b[25] = 2;
        const auto r = decode<TCBStateChanged>(b.constData());
        QVERIFY(r.IsAutoState);
        QCOMPARE(encode(r).at(25), char(1));
    }

    // A text longer than its capacity is cut to it when the record is filled.
    void longTextIsCut()
    {
        TCBLogin login;
        login.LoginName = QStringLiteral("abcdefghijklmnopqrstuvwxy"); // 25 bytes
        const QByteArray b = encode(login);
        QCOMPARE(int(b[0]), 20);
        QCOMPARE(b.mid(1, 20), QByteArray("abcdefghijklmnopqrst"));
        QCOMPARE(decode<TCBLogin>(b.constData()).LoginName, QStringLiteral("abcdefghijklmnopqrst"));
    }

    // A length byte above the capacity (a broken peer) reads no further than the field.
    void lengthByteAboveCapacity()
    {
        QByteArray b(28, 'x');
        b[4] = char(200);
        QCOMPARE(decode<TCBStateChanged>(b.constData()).State.size(), 20);
    }

    // A long text's Length may exceed what one record carries: only the area's
    // bytes are read, and a negative Length reads none.
    void byteAreaLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("carried");
        QTest::newRow("short") << 10 << 10;
        QTest::newRow("longer than the area") << 2500 << 1800;
        QTest::newRow("negative") << -4 << 0;
    }

    void byteAreaLength()
    {
        QFETCH(int, length);
        QFETCH(int, carried);
        QByteArray b(1936, char(0x41));
        std::memcpy(b.data() + 20, &length, 4);
        const auto t = decode<TCBText>(b.constData());
        QCOMPARE(t.Length, length);
        QCOMPARE(t.Content.size(), carried);
        // Written back, the bytes after the used length are zero.
        const QByteArray again = encode(t);
        QCOMPARE(again.mid(133 + carried, 1800 - carried), QByteArray(1800 - carried, '\0'));
    }

    void plan_gapBeforeCreateDate()
    {
        QByteArray b(1656, '\0');
        std::memset(b.data() + 105, 0x7F, 7); // garbage in the gap
        const double when = 45123.5;
        std::memcpy(b.data() + 112, &when, 8);
        QCOMPARE(decode<TCBPlan>(b.constData()).CreateDate, when);
    }

    void jsonErrors_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown field")
            << "TCBMove" << QByteArray(R"({"Nope":1})") << "unknown field \"Nope\"";
        QTest::newRow("int too big") << "TCBMove" << QByteArray(R"({"ToID":2147483648})") << "out of range";
        QTest::newRow("not an int") << "TCBMove" << QByteArray(R"({"ToID":1.5})") << "integer";
        QTest::newRow("cardinal negative") << "TCBPlan" << QByteArray(R"({"TheDay":-1})") << "out of range";
        QTest::newRow("text too long")
            << "TCBStateChanged" << QByteArray(R"({"State":"联机联机联机联机联机联机"})")
            << "more than its 20";
        QTest::newRow("bool as number")
            << "TCBStateChanged" << QByteArray(R"({"IsAutoState":1})") << "true or false";
        QTest::newRow("bad hex") << "TCBText" << QByteArray(R"({"Content":"zz"})") << "hexadecimal";
        QTest::newRow("nested") << "TCBSendBranch" << QByteArray(R"({"BranchData":{"X":1}})")
                                << "unknown field \"BranchData.X\"";
        QTest::newRow("nested out of range")
            << "TCBSendBranch" << QByteArray(R"({"BranchData":{"ID":2147483648}})")
            << "field \"BranchData.ID\" is out of range";
        QTest::newRow("day number as text") << "TCBHo" << QByteArray(R"({"BeginDate":"45000"})") << "number";
        QTest::newRow("not gbk") << "TCBStateChanged" << QByteArray(R"({"State":"🙂"})") << "GBK";
    }

    void jsonErrors()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const RecordInfo *info = recordByName(record);
        QVERIFY(info);
        QByteArray out(info->size, '\0');
        const QString e = info->fromJson(QJsonDocument::fromJson(json).object(), out.data());
        QVERIFY2(e.contains(error), qPrintable(e));
    }
};

QTEST_GUILESS_MAIN(TestWireLayout)
#include "test_wire_layout.moc"
