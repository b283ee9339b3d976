// set.ini: GBK text, section Info, defaults for what is missing.
#include "protocol/gbk.h"
#include "settings/setini.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik;

// Qt Test runs each private slot as a test function, and a slot ending in _data fills the rows
// that QFETCH reads in the slot of the same name without the suffix.
class TestSetIni : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gbkFixture();
    void missingFileGivesDefaults();
    void visible_data();
    void visible();
    void integers_data();
    void integers();
    void utf8WithByteOrderMark();
};

void TestSetIni::gbkFixture()
{
    // The fixture macro must expand to a string literal, since it is joined to the file name at
    // compile time.
    const QString path = QStringLiteral(TAVIK_SETTINGS_FIXTURES "/set-gbk.ini");
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The fixture really is GBK: "是" is CA C7 there, not its UTF-8 form.
    const QByteArray bytes = raw.readAll();
    // This checks the raw bytes, so the fixture has to keep its CRLF line ending on this line.
    QVERIFY(bytes.contains("Visible=\xCA\xC7\r\n"));
    QVERIFY(!bytes.contains("\xE6\x98\xAF"));

    const SetIni ini = readSetIni(path);
    // Section and key names without case; the first Title of the section wins.
    QCOMPARE(ini.Title, QStringLiteral("测试工作安排（内网）"));
    QCOMPARE(ini.IP, QStringLiteral("127.0.0.9"));
    QCOMPARE(ini.Port, 8010);
    QCOMPARE(ini.Visible, QStringLiteral("是"));
    QVERIFY(ini.visible());
    QCOMPARE(ini.HTTP, QStringLiteral("http://127.0.0.1/登录.html"));
    QCOMPARE(ini.theH, 0); // "abc" keeps the default
    QCOMPARE(ini.Skins, QStringLiteral("深海"));
}

void TestSetIni::missingFileGivesDefaults()
{
    QTemporaryDir dir;
    // QTemporaryDir starts empty, so set.ini is never there and every field takes its default.
    const SetIni ini = readSetIni(dir.filePath(QStringLiteral("set.ini")));
    QCOMPARE(ini.Title, QStringLiteral("Tavik工作安排(高级网络版)"));
    QCOMPARE(ini.IP, QString());
    QCOMPARE(ini.Port, 0);
    // A missing Visible key counts as visible, which matches the "missing" row of visible_data.
    QVERIFY(ini.visible());
    QCOMPARE(ini.HTTP, QString());
    QCOMPARE(ini.theH, 0);
    QCOMPARE(ini.Skins, QStringLiteral("蓝天"));
    // A file without the section is the same.
    const SetIni other = parseSetIni(gbk::encode(QStringLiteral("[Other]\nIP=127.0.0.1\nPort=9\n")));
    QCOMPARE(other.IP, QString());
    QCOMPARE(other.Port, 0);
}

void TestSetIni::visible_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("visible");
    // An empty line leaves only "\r\n" after the section header, so no Visible key exists at all.
    QTest::newRow("missing") << QString() << true;
    QTest::newRow("yes") << QStringLiteral("Visible=是") << true;
    QTest::newRow("no") << QStringLiteral("Visible=否") << false;
    // Once the key is present, only the value 是 counts as visible; empty text and "1" both give
    // false.
    QTest::newRow("empty") << QStringLiteral("Visible=") << false;
    QTest::newRow("ascii") << QStringLiteral("Visible=1") << false;
}

void TestSetIni::visible()
{
    QFETCH(QString, line);
    QFETCH(bool, visible);
    const SetIni ini =
        parseSetIni(gbk::encode(QString(QStringLiteral("[Info]\r\n") + line + QStringLiteral("\r\n"))));
    QCOMPARE(ini.visible(), visible);
}

void TestSetIni::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("decimal") << QStringLiteral("Port=8010") << 8010;
    // Spaces around the key and around the value are trimmed before the number is read.
    QTest::newRow("spaces") << QStringLiteral("Port =  8011 ") << 8011;
    // A partly numeric value is not cut short to 80; the whole value fails and Port keeps its
    // default of 0.
    QTest::newRow("not a number") << QStringLiteral("Port=80x") << 0;
    QTest::newRow("empty") << QStringLiteral("Port=") << 0;
    // A leading semicolon makes the line a comment, so Port is never set.
    QTest::newRow("comment") << QStringLiteral(";Port=8012") << 0;
}

void TestSetIni::integers()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    // No newline follows the last line, so the parser must also take a final line that has no
    // terminator.
    QCOMPARE(parseSetIni(gbk::encode(QString(QStringLiteral("[Info]\n") + text))).Port, port);
}

void TestSetIni::utf8WithByteOrderMark()
{
    // With a UTF-8 byte order mark in front, the bytes are read as UTF-8 rather than GBK, and the
    // title comes back intact.
    const QByteArray bytes = "\xEF\xBB\xBF[Info]\nTitle=" + QStringLiteral("工作").toUtf8() + "\n";
    QCOMPARE(parseSetIni(bytes).Title, QStringLiteral("工作"));
}

QTEST_GUILESS_MAIN(TestSetIni)
#include "tst_setini.moc"
