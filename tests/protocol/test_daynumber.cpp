/*
 * Checks the daynumber conversions between a day count and Qt dates and times: fixed values
 * through formatD and formatDT, a round trip through fromDateTime and toDateTime, and the results
 * for NaN, huge and infinite input.
 */
#include "protocol/daynumber.h"

#include <QTest>

using namespace tavik;

class TestDayNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void known_data()
    {
        QTest::addColumn<double>("day");
        QTest::addColumn<QString>("d");
        QTest::addColumn<QString>("dt");
        // Day 0 is 1899-12-30; at exactly midnight formatDT leaves the time out, as this row
        // shows.
        QTest::newRow("epoch") << 0.0 << "1899-12-30"
                               << "1899-12-30";
        QTest::newRow("1900-01-01") << 2.0 << "1900-01-01"
                                    << "1900-01-01";
        QTest::newRow("noon") << 45292.5 << "2024-01-01"
                              << "2024-01-01 12:00:00";
        // The fraction 0.2604166667 of a day is 6.25 hours, so the time reads 06:15.
        QTest::newRow("quarter past six") << 45292.2604166667 << "2024-01-01"
                                          << "2024-01-01 06:15:00";
        // -1.25 reads as day -1, which is 1899-12-29, and the quarter day gives 06:00.
        QTest::newRow("before epoch") << -1.25 << "1899-12-29"
                                      << "1899-12-29 06:00:00";
    }

    void known()
    {
        QFETCH(double, day);
        QFETCH(QString, d);
        QFETCH(QString, dt);
        QCOMPARE(daynumber::formatD(day), d);
        QCOMPARE(daynumber::formatDT(day), dt);
    }

    void roundTrip()
    {
        const QDateTime when(QDate(2026, 12, 12), QTime(21, 47, 30));
        const double day = daynumber::fromDateTime(when);
        QCOMPARE(daynumber::toDateTime(day), when);
        // The whole part of the day number alone names the date.
        QCOMPARE(daynumber::fromDate(QDate(2026, 12, 12)), std::floor(day));
    }

    void nonsense()
    {
        QVERIFY(!daynumber::toDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
        QVERIFY(!daynumber::toDateTime(1e300).isValid());
        QCOMPARE(daynumber::formatDT(std::numeric_limits<double>::infinity()), QString());
    }
};

QTEST_GUILESS_MAIN(TestDayNumber)
#include "test_daynumber.moc"
