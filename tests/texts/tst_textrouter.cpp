// Long texts reach the subsystem their TypeID names, with the bytes their
// Length covers, and are dropped where nobody listens.
#include "protocol/gbk.h"
#include "texts/textrouter.h"

#include <QTest>

using namespace tavik;

// One call a route received: the name of the route that took it, the decoded text, and the PID and
// Seq passed along with it.
struct Seen
{
    QString target;
    QString text;
    qint32 pid = 0;
    qint32 seq = 0;
};
Q_DECLARE_METATYPE(Seen)

class TestTextRouter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routes_data()
    {
        QTest::addColumn<qint32>("typeId");
        QTest::addColumn<qint32>("length");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        // In GBK each of these five Chinese characters takes two bytes, so Length 10 covers the
        // whole text and Length 4 covers only the first two characters, "计划".
        const QString full = QStringLiteral("计划第一步");
        QTest::newRow("plan") << 1 << 10 << QStringLiteral("plans") << full;
        QTest::newRow("report") << 2 << 10 << QStringLiteral("reports") << full;
        QTest::newRow("bulletin, type 0") << 0 << 10 << QStringLiteral("bulletins") << full;
        QTest::newRow("bulletin, type 3") << 3 << 10 << QStringLiteral("bulletins") << full;
        // TypeID 1 picks plans and 2 picks reports; every other value tried here (0, 3, -1) goes
        // to bulletins.
        QTest::newRow("bulletin, negative type") << -1 << 10 << QStringLiteral("bulletins") << full;
        QTest::newRow("length cuts the text") << 1 << 4 << QStringLiteral("plans") << QStringLiteral("计划");
        QTest::newRow("length beyond the area") << 1 << 5000 << QStringLiteral("plans") << full;
        // A negative Length still reaches the route once, with an empty text.
        QTest::newRow("negative length") << 1 << -3 << QStringLiteral("plans") << QString();
    }
    void routes()
    {
        QFETCH(qint32, typeId);
        QFETCH(qint32, length);
        QFETCH(QString, target);
        QFETCH(QString, text);
        TextRouter router;
        QList<Seen> seen;
        // A route on every target, each tagging what it receives with its own name, so one
        // dispatch shows which target took the text and that exactly one did.
        for (auto [t, name] :
             {std::pair{TextTarget::Plans, "plans"}, std::pair{TextTarget::Reports, "reports"},
              std::pair{TextTarget::Bulletins, "bulletins"}}) {
            const QString n = QString::fromLatin1(name);
            router.setRoute(t, [&seen, n](const QString &s, qint32 pid, qint32 seq) {
                seen.append({n, s, pid, seq});
            });
        }
        TCBText r;
        r.TypeID = typeId;
        r.PID = 77;
        r.Seq = 3;
        r.Content = gbk::encode(QStringLiteral("计划第一步"));
        r.Length = length;
        // The route runs inside dispatch(), so seen can be checked right after it.
        router.dispatch(r);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].target, target);
        QCOMPARE(seen[0].text, text);
        QCOMPARE(seen[0].pid, 77);
        QCOMPARE(seen[0].seq, 3);
    }

    void noRouteDropsTheText()
    {
        TextRouter router;
        int calls = 0;
        router.setRoute(TextTarget::Plans, [&](const QString &, qint32, qint32) { ++calls; });
        TCBText r;
        r.TypeID = 2;
        // Only Plans has a route, so TypeID 2 reaches no one.
        router.dispatch(r); // nobody takes reports: dropped without harm
        QCOMPARE(calls, 0);
        r.TypeID = 1;
        router.dispatch(r);
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(TestTextRouter)
#include "tst_textrouter.moc"
