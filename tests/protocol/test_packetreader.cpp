/*
 * Checks PacketReader, which collects appended byte chunks and hands out one item per next() call:
 * a kind byte followed by the fixed-size record that kind has in the reader's Direction, or a
 * Dropped item for a byte that is no kind there. next() returns nothing until a whole record has
 * arrived, and pending() tells how many bytes are still held.
 */
#include "protocol/packetreader.h"
#include "protocol/protocol.h"

#include <QTest>

using namespace tavik;

namespace {

// Builds a whole skStateChanged packet, the kind byte plus its 28-byte record.
QByteArray stateChange(int id, const QString &state)
{
    TCBStateChanged r;
    r.ID = id;
    r.State = state;
    return packet(skStateChanged, r);
}

// Everything the reader hands out, as "kind:size" or "drop:XX".
QStringList drain(PacketReader &reader)
{
    QStringList out;
    // Loops until next() returns nothing, which also happens when a record is still incomplete.
    while (auto item = reader.next()) {
        if (item->type == PacketReader::Item::Dropped)
            out << QStringLiteral("drop:%1").arg(item->kind, 2, 16, QLatin1Char('0'));
        else
            out << QStringLiteral("%1:%2").arg(item->kind).arg(item->record.size());
    }
    return out;
}

} // namespace

class TestPacketReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoPacketsInOneChunk()
    {
        PacketReader reader(Direction::FromServer);
        reader.append(QByteArray(stateChange(7, QStringLiteral("离开")) + packet(skOnlineCheck)));
        QCOMPARE(drain(reader), QStringList({QStringLiteral("2:28"), QStringLiteral("6:0")}));
        // Both packets were consumed, so no bytes are left over.
        QCOMPARE(reader.pending(), 0);
    }

    void recordInManyChunks()
    {
        const QByteArray p = stateChange(7, QStringLiteral("忙碌"));
        PacketReader reader(Direction::FromServer);
        for (int i = 0; i < p.size() - 1; ++i) {
            reader.append(p.mid(i, 1));
            // Until the last byte arrives the record is incomplete and nothing comes out.
            QVERIFY(!reader.next());
        }
        reader.append(p.right(1));
        const auto item = reader.next();
        QVERIFY(item);
        QCOMPARE(decode<TCBStateChanged>(item->record.data()).State, QStringLiteral("忙碌"));
    }

    // A byte that is no kind in the direction is dropped and the next one is
    // read as a kind: 0x01 is a client kind, 0x28 is unassigned.
    void unknownBytesDropped()
    {
        PacketReader reader(Direction::FromServer);
        reader.append(QByteArray(QByteArray::fromHex("0128") + packet(skOnlineCheck)));
        QCOMPARE(drain(reader),
                 QStringList({QStringLiteral("drop:01"), QStringLiteral("drop:28"), QStringLiteral("6:0")}));
    }

    // The same byte means different records in each direction.
    void directionChoosesRecord()
    {
        QByteArray stream(1 + 1344, '\0');
        stream[0] = char(skLog);
        PacketReader fromClient(Direction::FromClient);
        fromClient.append(stream);
        QCOMPARE(drain(fromClient), QStringList({QStringLiteral("50:1344")}));

        PacketReader fromServer(Direction::FromServer);
        fromServer.append(stream);
        const QStringList items = drain(fromServer);
        // From the server skLog (50) carries 256 bytes, so the rest of the 1344 is read as further
        // kinds; only the first item is checked.
        QCOMPARE(items.first(), QStringLiteral("50:256"));
    }

    void heartbeatInsideBurst()
    {
        TCBPlan plan;
        plan.id = 1;
        const QByteArray a = packet(skSendPlan, plan);
        plan.id = 2;
        const QByteArray b = packet(skSendPlan, plan);
        PacketReader reader(Direction::FromServer);
        reader.append(QByteArray(a + packet(skOnlineCheck) + b.left(100)));
        // b has only 100 of its 1656 bytes in, so it stays held after the heartbeat.
        QCOMPARE(drain(reader), QStringList({QStringLiteral("43:1656"), QStringLiteral("6:0")}));
        reader.append(b.mid(100));
        const auto item = reader.next();
        QVERIFY(item);
        QCOMPARE(decode<TCBPlan>(item->record.data()).id, 2);
    }
};

QTEST_GUILESS_MAIN(TestPacketReader)
#include "test_packetreader.moc"
