// Records through JSON and back: day numbers JSON cannot hold, and the
// canonical form that says which bytes of a record carry meaning.
#include "protocol/gbk.h"
#include "protocol/protocol.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tavik;

namespace {

QByteArray bitsOf(double d)
{
    return QByteArray(reinterpret_cast<const char *>(&d), 8);
}

// One TCBHo through JSON text and back, as tavik-wire moves records.
QByteArray throughJsonText(const QByteArray &record)
{
    const RecordInfo *info = recordByName("TCBHo");
    const QByteArray text = QJsonDocument(info->toJson(record.constData())).toJson(QJsonDocument::Compact);
    QByteArray out(info->size, '\x77');
    const QString e = info->fromJson(QJsonDocument::fromJson(text).object(), out.data());
    return e.isEmpty() ? out : e.toUtf8();
}

} // namespace

class TestRecordJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dayNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("json"); // how it reads in the JSON text, empty for a plain number
        QTest::newRow("ordinary") << 45000.75 << QString();
        QTest::newRow("whole") << 45000.0 << QString();
        QTest::newRow("huge whole") << -18014398509481984.0 << QString();
        QTest::newRow("smallest") << 4.9e-324 << QString();
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("\"-0\"");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("\"NaN\"");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity()
                                  << QStringLiteral("\"Infinity\"");
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity()
                                   << QStringLiteral("\"-Infinity\"");
    }

    void dayNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, json);
        TCBHo ho;
        ho.TheDay = 3;
        ho.BeginDate = value;
        const QByteArray bytes = encode(ho);
        const QByteArray text =
            QJsonDocument(recordByName("TCBHo")->toJson(bytes.constData())).toJson(QJsonDocument::Compact);
        if (!json.isEmpty())
            QVERIFY2(text.contains(QByteArray("\"BeginDate\":" + json.toUtf8())), text.constData());
        const QByteArray back = throughJsonText(bytes);
        QCOMPARE(back.toHex(), bytes.toHex());
        QCOMPARE(back.mid(8).toHex(), bitsOf(value).toHex());
    }

    void canonical()
    {
        const RecordInfo *info = recordByName("TCBSendBranch");
        // Branch.Name at 8 + 8; a length byte of 70 is cut to the capacity 60.
        QByteArray a(88, '\0');
        QByteArray b(88, '\0');
        a[16] = 2;
        a[17] = 'h';
        a[18] = 'i';
        b = a;
        b[19] = 'x'; // after the length: not significant
        b[77] = 9;   // gap after Name
        b[84] = 5;   // Node pointer
        QByteArray ca(88, '\x55');
        QByteArray cb(88, '\x55');
        info->canonical(a.constData(), ca.data());
        info->canonical(b.constData(), cb.data());
        QCOMPARE(cb.toHex(), ca.toHex());
        QCOMPARE(ca.toHex(), a.toHex());
        b[18] = 'o'; // inside the text: significant
        info->canonical(b.constData(), cb.data());
        QVERIFY(ca != cb);

        a[16] = char(70);
        info->canonical(a.constData(), ca.data());
        QCOMPARE(int(ca[16]), 60);

        // Booleans to 0 or 1, every NaN the same, byte areas up to Length.
        const RecordInfo *text = recordByName("TCBText");
        QByteArray t(1936, '\0');
        const qint32 length = 3;
        std::memcpy(t.data() + 20, &length, 4);
        const double nan1 = -std::numeric_limits<double>::quiet_NaN();
        std::memcpy(t.data() + 8, &nan1, 8);
        t[133] = 'a';
        t[136] = 'z'; // beyond Length
        QByteArray ct(1936, '\0');
        text->canonical(t.constData(), ct.data());
        QCOMPARE(ct.mid(8, 8).toHex(), bitsOf(std::numeric_limits<double>::quiet_NaN()).toHex());
        QCOMPARE(ct.mid(133, 4), QByteArray("a\0\0\0", 4));

        const RecordInfo *state = recordByName("TCBStateChanged");
        QByteArray s(28, '\0');
        s[25] = 2;
        QByteArray cs(28, '\0');
        state->canonical(s.constData(), cs.data());
        QCOMPARE(int(cs[25]), 1);
    }

    // Every double-byte character GBK has reads as one character and writes
    // back to the same two bytes, whichever path the encoder takes (room for
    // two bytes per character, or a capacity that could cut).
    void everyGbkPairRoundTrips()
    {
        int pairs = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char bytes[6] = {'a', char(lead), char(trail), char(lead), char(trail), 'z'};
                const QString text = gbk::decode(bytes, 6);
                if (text.size() != 4 || text.contains(QChar(0xFFFD)))
                    continue;
                ++pairs;
                char out[8] = {};
                QCOMPARE(gbk::encodeInto(text, out, 8), 6); // room for two bytes each
                QCOMPARE(QByteArray(out, 6), QByteArray(bytes, 6));
                QCOMPARE(gbk::encodeInto(text, out, 4), 3); // cut before the second pair
                QCOMPARE(QByteArray(out, 3), QByteArray(bytes, 3));
            }
        }
        QVERIFY2(pairs > 21000, qPrintable(QString::number(pairs)));
        // The characters with no GBK form, U+0000 and surrogates take the careful path.
        char out[16];
        const QString odd = QStringLiteral("a") + QChar(0) + QStringLiteral("\U0001F642联") + QChar(0xDC00);
        const int n = gbk::encodeInto(odd, out, 16);
        QCOMPARE(QByteArray(out, n).toHex(), QByteArray("61003fc1aa3f"));
    }
};

QTEST_GUILESS_MAIN(TestRecordJson)
#include "test_record_json.moc"
