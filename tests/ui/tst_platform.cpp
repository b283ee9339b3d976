// The key table of the hot keys and the autostart entry.
#include "platform/autostart.h"
#include "platform/keytable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavik::platform;

class TestPlatform : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows walk the table's boundaries: index 0 is the empty key, 1 to 10 hold the ten digits,
    // 11 to 36 the 26 letters, and 37 to 60 the 24 function keys. Indexes 61 and -1 fall outside
    // on either side.
    void keyTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << 0 << 0 << QStringLiteral("vkNone");
        QTest::newRow("digit 0") << 1 << int(Qt::Key_0) << QStringLiteral("vk0");
        QTest::newRow("digit 9") << 10 << int(Qt::Key_9) << QStringLiteral("vk9");
        QTest::newRow("A") << 11 << int(Qt::Key_A) << QStringLiteral("vkA");
        QTest::newRow("Z") << 36 << int(Qt::Key_Z) << QStringLiteral("vkZ");
        QTest::newRow("F1") << 37 << int(Qt::Key_F1) << QStringLiteral("vkF1");
        QTest::newRow("F24") << 60 << int(Qt::Key_F24) << QStringLiteral("vkF24");
        QTest::newRow("past the end") << 61 << 0 << QString();
        QTest::newRow("negative") << -1 << 0 << QString();
    }
    void keyTable()
    {
        QFETCH(int, index);
        QFETCH(int, key);
        QFETCH(QString, name);
        // Both lookups take the same index. An index outside the table gives key 0 and a null name
        // rather than reusing the entry at index 0.
        QCOMPARE(qtKeyForIndex(index), key);
        QCOMPARE(keyNameForIndex(index), name);
    }

    void storedIndex_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        // An empty stored value and text that is not a number both fall back to index 0, the
        // vkNone entry.
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("Z") << QStringLiteral("36") << 36;
        QTest::newRow("not a number") << QStringLiteral("x") << 0;
    }
    void storedIndex()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QCOMPARE(keyIndexFromStored(stored), index);
    }

    void autoStart()
    {
        QTemporaryDir dir;
        // Pointing the config folder at the temporary directory keeps the entry out of the real
        // user's setup; the check at 65 relies on this.
        qputenv("TAVIK_CONFIG_DIR", dir.path().toUtf8());
        // The space and the quotes in the path test that the entry written for it is still
        // recognised as this program when read back.
        const QString program = QStringLiteral("/opt/my \"tavik\"/tavik-client");
        QVERIFY(!isAutoStart(program));
        // Switching autostart off when no entry exists still reports success and creates no file.
        QVERIFY(setAutoStart(false, program)); // nothing to remove
        QVERIFY(!QFile::exists(autoStartFile()));

        QVERIFY(setAutoStart(true, program));
        QVERIFY(autoStartFile().startsWith(dir.path()));
        QVERIFY(isAutoStart(program));
        // Another program path is not "this program".
        QVERIFY(!isAutoStart(QStringLiteral("/usr/bin/tavik-client")));

        QVERIFY(setAutoStart(false, program));
        QVERIFY(!isAutoStart(program));
        QVERIFY(!QFile::exists(autoStartFile()));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
