// The long-text store: provisional ids waiting for their item, binding them
// to items, and the store's answers.
#include "fixture.h"

#include "server/storage/texts.h"

using namespace tavik;
using namespace tavik::test;
using namespace tavik::server;

class TestPlansTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bindTakesTheAuthorsPendingTexts()
    {
        ServerFixture f;
        QVERIFY(f.start());
        TextStore &t = f.storage->texts();
        const qint32 alice = f.idOf(QStringLiteral("zhangwei"));
        const qint32 bob = f.idOf(QStringLiteral("lina"));

        QVERIFY(t.putPending(alice, -1, TextOfPlan, "alice plan"));
        QVERIFY(t.putPending(alice, -3, TextOfPlan, "alice check, first"));
        QVERIFY(t.putPending(alice, -3, TextOfPlan, "alice check")); // replaces
        QVERIFY(t.putPending(alice, -6, TextOfReport, "alice report"));
        // The same provisional ids from another author are another text.
        QVERIFY(t.putPending(bob, -1, TextOfPlan, "bob plan"));
        QVERIFY(!t.putPending(alice, 7, TextOfPlan, "not provisional"));

        const auto ids = t.bindPending(alice, TextOfPlan, 41, {-1, -2, -3, -6, 99});
        QVERIFY(ids);
        QCOMPARE(ids->size(), 5);
        const QList<QByteArray> expected{"alice plan", "", "alice check", "", ""};
        for (int i = 0; i < 5; ++i) {
            const auto row = t.text(ids->at(i));
            QVERIFY(row);
            QCOMPARE(row->typeId, int(TextOfPlan));
            QCOMPARE(row->pid, 41);
            QCOMPARE(row->seq, i + 1);
            QCOMPARE(row->fromId, alice);
            // -6 is a report text: not bound to a plan; 99 names nothing of alice's.
            QCOMPARE(row->content, expected[i]);
        }
        // Pending texts stay for the next plan of the same dialog (one per recipient).
        const auto again = t.bindPending(alice, TextOfPlan, 42, {-1});
        QVERIFY(again);
        QCOMPARE(t.text(again->at(0))->content, QByteArray("alice plan"));
        QVERIFY(again->at(0) != ids->at(0));

        const auto bobs = t.bindPending(bob, TextOfPlan, 43, {-1, -3});
        QCOMPARE(t.text(bobs->at(0))->content, QByteArray("bob plan"));
        QCOMPARE(t.text(bobs->at(1))->content, QByteArray());

        const auto of41 = t.textsOf(TextOfPlan, 41);
        QVERIFY(of41);
        QCOMPARE(of41->size(), 5);
        QCOMPARE(of41->at(2).content, QByteArray("alice check"));

        // After a drop (next login) nothing of alice's is pending any more.
        QVERIFY(t.dropPending(alice));
        const auto afterDrop = t.bindPending(alice, TextOfPlan, 44, {-1});
        QCOMPARE(t.text(afterDrop->at(0))->content, QByteArray());
        QCOMPARE(t.text(bobs->at(0))->content, QByteArray("bob plan"));

        QVERIFY(t.removeItem(TextOfPlan, 41));
        QVERIFY(t.textsOf(TextOfPlan, 41)->isEmpty());
        QVERIFY(!t.text(ids->at(0)));
        QVERIFY(t.text(again->at(0)));
    }

    void contentIsCappedAndPendingIsBounded()
    {
        ServerFixture f;
        QVERIFY(f.start());
        TextStore &t = f.storage->texts();
        const QByteArray big(2500, 'x');
        QVERIFY(t.putPending(1, -1, TextOfPlan, big));
        const auto ids = t.bindPending(1, TextOfPlan, 5, {-1});
        QCOMPARE(t.text(ids->at(0))->content.size(), LongTextCapacity);
        QVERIFY(t.replace(ids->at(0), 2, big));
        QCOMPARE(t.text(ids->at(0))->content.size(), LongTextCapacity);
        QCOMPARE(t.text(ids->at(0))->fromId, 2);
        QVERIFY(!t.replace(ids->at(0) + 1000, 2, "x"));

        // A client inventing ever new provisional ids keeps only the newest.
        for (int i = 1; i <= TextStore::MaxPending + 10; ++i)
            QVERIFY(t.putPending(3, -i, TextOfPlan, QByteArray::number(i)));
        QList<qint32> all;
        for (int i = 1; i <= TextStore::MaxPending + 10; ++i)
            all << -i;
        const auto bound = t.bindPending(3, TextOfPlan, 6, all);
        int kept = 0;
        for (qint32 id : *bound)
            kept += t.text(id)->content.isEmpty() ? 0 : 1;
        QCOMPARE(kept, TextStore::MaxPending);
        QCOMPARE(t.text(bound->at(0))->content, QByteArray()); // the oldest went
        QCOMPARE(t.text(bound->last())->content, QByteArray::number(TextStore::MaxPending + 10));
    }
};

QTEST_GUILESS_MAIN(TestPlansTexts)
#include "test_plans_texts.moc"
