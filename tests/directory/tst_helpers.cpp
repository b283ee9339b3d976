// The small text functions and the local folders.
#include "directory/texts.h"
#include "directory/varnix.h"

#include <QTest>

using namespace tavik;

class TestHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The name is the text before the first ASCII '('. Text without one comes back whole, and the
    // full-width bracket does not count as a separator.
    void getUserName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("name and department") << "张三(销售部)"
                                             << "张三";
        QTest::newRow("no bracket") << "张三"
                                    << "张三";
        QTest::newRow("first bracket counts") << "a(b)(c)"
                                              << "a";
        QTest::newRow("bracket first") << "(销售部)"
                                       << "";
        QTest::newRow("full-width bracket is text") << "张三（销售部）"
                                                    << "张三（销售部）";
        QTest::newRow("empty") << ""
                               << "";
    }
    void getUserName()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(GetUserName(text), name);
    }

    // When the text's byte length, with double-byte characters counting 2, is below n, the whole
    // text comes back. Otherwise the result is the last n/2 characters, rounded down. For example,
    // abc中文def is 10 bytes: n 11 keeps it whole, n 10 keeps 5 characters (中文def) and n 7 keeps 3
    // (def). A surrogate pair counts as one character, and a negative n keeps nothing.
    void subStr_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("10 bytes, n 12: whole") << "0123456789" << 12 << "0123456789";
        QTest::newRow("10 bytes, n 11: whole") << "0123456789" << 11 << "0123456789";
        QTest::newRow("10 bytes, n 10: last 5") << "0123456789" << 10 << "56789";
        QTest::newRow("30 bytes, n 20: last 10") << "abcdefghijklmnopqrstuvwxyz0123" << 20 << "uvwxyz0123";
        QTest::newRow("15 double-byte characters, n 20: last 10")
            << "一二三四五六七八九十甲乙丙丁戊" << 20 << "六七八九十甲乙丙丁戊";
        QTest::newRow("mixed, bytes below n") << "abc中文def" << 11 << "abc中文def";
        QTest::newRow("mixed, n equals bytes") << "abc中文def" << 10 << "中文def";
        QTest::newRow("mixed, odd n") << "abc中文def" << 7 << "def";
        QTest::newRow("double-byte tail") << "中文中文" << 6 << "文中文";
        QTest::newRow("n 1 keeps nothing") << "中" << 1 << "";
        QTest::newRow("negative n") << "abc" << -4 << "";
        QTest::newRow("empty, n 0") << "" << 0 << "";
        QTest::newRow("empty, n 1") << "" << 1 << "";
        QTest::newRow("surrogate pair is one character")
            << QString::fromUtf16(u"ab\U0001F600") << 2 << QString::fromUtf16(u"\U0001F600");
    }
    void subStr()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(SubStr(text, n), expected);
    }

    // lStr looks up a text by index and language. An unknown index, or a language with no entries,
    // gives an empty string. addLStr fills one language without touching the other.
    void stringTable()
    {
        QCOMPARE(lStr(0), QStringLiteral("未登录"));
        QCOMPARE(lStr(79), QStringLiteral("宋体"));
        QCOMPARE(lStr(208), QStringLiteral("星期"));
        QCOMPARE(lStr(12345), QString());
        QCOMPARE(lStr(0, 20000), QString()); // another language has its own table

        addLStr({{500, QStringLiteral("测试")}});
        addLStr({{500, QStringLiteral("test")}}, 20000);
        QCOMPARE(lStr(500), QStringLiteral("测试"));
        QCOMPARE(lStr(500, 20000), QStringLiteral("test"));
    }

    // ToCnWeek gives the weekday text for a date and an empty string for an invalid date.
    void toCnWeek_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("Monday") << QDate(2024, 1, 1) << "星期一";
        QTest::newRow("Wednesday") << QDate(2024, 1, 3) << "星期三";
        QTest::newRow("Saturday") << QDate(2024, 1, 6) << "星期六";
        QTest::newRow("Sunday") << QDate(2024, 1, 7) << "星期日";
        QTest::newRow("day zero of day numbers, a Saturday") << QDate(1899, 12, 30) << "星期六";
        QTest::newRow("invalid") << QDate() << "";
    }
    void toCnWeek()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(ToCnWeek(date), text);
    }

    // setFolders stores the program folder with redundant separators and "." parts removed, ending
    // in one '/'. Sound/ and Msg/ are built on top of it.
    void folders_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("application");
        QTest::newRow("plain") << "/opt/tavik"
                               << "/opt/tavik/";
        QTest::newRow("trailing separator") << "/opt/tavik/"
                                            << "/opt/tavik/";
        QTest::newRow("doubled separators") << "/opt//tavik/./"
                                            << "/opt/tavik/";
        QTest::newRow("root") << "/"
                              << "/";
    }
    void folders()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, application);
        Varnix v;
        setFolders(v, programFolder);
        QCOMPARE(v.ApplicationPath, application);
        QCOMPARE(v.SoundPath, application + QStringLiteral("Sound/"));
        QCOMPARE(v.MsgPath, application + QStringLiteral("Msg/"));
    }

    // A relative folder is made absolute, and the result keeps its last part followed by the
    // trailing '/'.
    void relativeFolderBecomesAbsolute()
    {
        Varnix v;
        setFolders(v, QStringLiteral("bin"));
        QVERIFY(QDir::isAbsolutePath(v.ApplicationPath));
        QVERIFY(v.ApplicationPath.endsWith(QStringLiteral("/bin/")));
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
