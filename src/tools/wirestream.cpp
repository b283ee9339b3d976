/*
 * Converts between a raw packet stream and JSON lines. decodeStream feeds the stream to a
 * PacketReader for one direction and prints each item as a line: a dropped byte as its hex value,
 * or a packet as its kind and direction followed by its record's fields. A packet cut short at the
 * end becomes an error built from the reader's pending count. encodeLines checks each non-blank
 * line, writes the kind byte, and lets the record's fromJson fill the bytes after it; at the first
 * bad line it returns only the error. kindTableMarkdown tabulates allKinds().
 */
#include "wirestream.h"

#include "protocol/packetreader.h"
#include "protocol/protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace tavik::wire {
namespace {

const QLatin1String KindKey("kind");
const QLatin1String FromKey("from");
const QLatin1String DroppedKey("dropped");

// Two upper-case hexadecimal digits: 10 gives 0A, and 255 gives FF.
QString hexByte(quint8 b)
{
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

// Who sends the kinds of a stream, as the error texts say it.
QString sender(Direction from)
{
    return from == Direction::FromServer ? QStringLiteral("the server") : QStringLiteral("the client");
}

// "kind" and "from" lead each line so it reads well; the record's fields follow.
QByteArray packetLine(const QByteArray &head, const QJsonObject &fields)
{
    QByteArray line = head;
    if (!fields.isEmpty()) {
        const QByteArray body = QJsonDocument(fields).toJson(QJsonDocument::Compact);
        line += ',';
        line += QByteArrayView(body).sliced(1); // drops the '{'
    } else {
        line += '}';
    }
    line += '\n';
    return line;
}

QString lineError(qsizetype line, const QString &text)
{
    return QStringLiteral("line %1: %2").arg(line).arg(text);
}

} // namespace

QString directionName(Direction from)
{
    return from == Direction::FromServer ? QStringLiteral("server") : QStringLiteral("client");
}

Result decodeStream(Direction from, QByteArrayView stream)
{
    Result result;
    const QByteArray fromPart = "\"from\":\"" + directionName(from).toLatin1() + '"';
    PacketReader reader(from);
    reader.append(stream);
    // The loop ends when next() has no more items; an unfinished packet at the end is then counted
    // by pending().
    while (const auto item = reader.next()) {
        if (item->type == PacketReader::Item::Dropped) {
            result.output += '{' + fromPart + ",\"dropped\":\"" + hexByte(item->kind).toLatin1() + "\"}\n";
            continue;
        }
        const KindInfo *kind = kindInfo(item->kind);
        const QByteArray head = "{\"kind\":\"" + QByteArray(kind->name) + "\"," + fromPart;
        // A kind with no record in this direction prints only its kind and from.
        const RecordInfo *record = recordOf(from, item->kind);
        result.output += packetLine(head, record ? record->toJson(item->record.data()) : QJsonObject());
    }
    if (reader.pending() > 0) {
        // The pending bytes are the tail of the stream, so the first of them is the cut packet's
        // kind byte. With 10 bytes and 3 pending, the offset is 7; the bytes needed are the kind
        // byte plus the record.
        const qsizetype offset = stream.size() - reader.pending();
        const quint8 kind = quint8(stream[offset]);
        result.error =
            QStringLiteral("the stream ends inside a %1 packet at byte offset %2: it needs %3 bytes, "
                           "%4 are left")
                .arg(QLatin1String(kindInfo(kind)->name))
                .arg(offset)
                .arg(1 + recordSize(from, kind))
                .arg(reader.pending());
    }
    return result;
}

Result encodeLines(Direction from, QByteArrayView text)
{
    QByteArray out;
    qsizetype lineNo = 0;
    qsizetype pos = 0;
    // A last line without a newline ends at the end of the text; pos then passes the size and the
    // loop ends.
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(pos, end - pos).trimmed();
        pos = end + 1;
        // Counted before the blank-line check, so error numbers start at 1 and match the line in
        // the file.
        ++lineNo;
        if (line.isEmpty())
            continue;

        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return {{},
                    lineError(lineNo, QStringLiteral("not valid JSON (%1 at column %2)")
                                          .arg(parseError.errorString())
                                          .arg(parseError.offset + 1))};
        if (!doc.isObject())
            return {{}, lineError(lineNo, QStringLiteral("expects one JSON object"))};
        QJsonObject fields = doc.object();

        // A line copied from the other direction would frame the stream wrongly.
        if (fields.contains(FromKey) && fields.take(FromKey) != QJsonValue(directionName(from)))
            return {{},
                    lineError(lineNo, QStringLiteral("\"from\" must be \"%1\": this stream is from %2")
                                          .arg(directionName(from), sender(from)))};

        // from has already been taken out, so a dropped line holding anything else fails the size
        // check.
        if (fields.contains(DroppedKey)) {
            if (fields.size() != 1)
                return {{}, lineError(lineNo, QStringLiteral("a \"dropped\" line holds nothing else"))};
            const QJsonValue v = fields.value(DroppedKey);
            const QByteArray hex = v.toString().toLatin1();
            bool ok = false;
            const uint b = hex.toUInt(&ok, 16);
            // The length check keeps the value to one byte: two hexadecimal digits, 00 to FF.
            if (!v.isString() || hex.size() != 2 || !ok)
                return {{},
                        lineError(lineNo,
                                  QStringLiteral("\"dropped\" expects one byte as two hexadecimal digits"))};
            // A byte that the reader accepts as a kind would change the framing.
            if (recordSize(from, quint8(b)) >= 0)
                return {
                    {},
                    lineError(lineNo, QStringLiteral("byte %1 is a kind that %2 sends, not a dropped byte")
                                          .arg(hexByte(quint8(b)), sender(from)))};
            out += char(b);
            continue;
        }

        // take() removes kind, so the fields that remain are the record's.
        const QJsonValue kindValue = fields.take(KindKey);
        if (!kindValue.isString())
            return {{},
                    lineError(lineNo, QStringLiteral("expects \"kind\" with a kind name, or \"dropped\""))};
        const KindInfo *kind = kindByName(kindValue.toString());
        if (!kind)
            return {{}, lineError(lineNo, QStringLiteral("unknown kind \"%1\"").arg(kindValue.toString()))};
        if (kind->datagram)
            return {{},
                    lineError(lineNo, QStringLiteral("%1 travels only in UDP datagrams, never in a packet "
                                                     "stream")
                                          .arg(QLatin1String(kind->name)))};
        // recordSize is negative for a kind this direction never sends, and 0 for a kind that
        // travels as a bare kind byte.
        const int size = recordSize(from, kind->value);
        if (size < 0)
            return {{},
                    lineError(lineNo,
                              QStringLiteral("%1 sends no %2").arg(sender(from), QLatin1String(kind->name)))};
        // at marks where this packet starts, at its kind byte.
        const qsizetype at = out.size();
        out += char(kind->value);
        if (size == 0) {
            // With no record, any field left after kind and from is unknown.
            if (!fields.isEmpty())
                return {{},
                        lineError(lineNo,
                                  QStringLiteral("unknown field \"%1\": %2 from %3 has no record")
                                      .arg(fields.begin().key(), QLatin1String(kind->name), sender(from)))};
            continue;
        }
        // Makes room for the record right after the kind byte. data() is taken after the resize,
        // so the pointer is into the final buffer.
        out.resize(at + 1 + size);
        const QString error = recordOf(from, kind->value)->fromJson(fields, out.data() + at + 1);
        // An error discards everything encoded so far, not just this line.
        if (!error.isEmpty())
            return {{}, lineError(lineNo, error)};
    }
    return {out, {}};
}

QString kindTableMarkdown()
{
    // Gives a dash when that direction does not send the kind, and the bare kind byte when there
    // is no record. Otherwise it gives the record's name and size.
    auto cell = [](bool sends, const RecordInfo *record) -> QString {
        if (!sends)
            return QStringLiteral("—");
        if (!record)
            return QStringLiteral("kind byte alone");
        return QStringLiteral("`%1` %2").arg(QLatin1String(record->name)).arg(record->size);
    };
    QString md = QStringLiteral("| Kind | Value | Client to server | Server to client | Carried in |\n"
                                "|---|---|---|---|---|\n");
    // One row per kind, with its value written as 0x and two hex digits.
    for (const KindInfo &k : allKinds()) {
        md += QStringLiteral("| `%1` | 0x%2 | %3 | %4 | %5 |\n")
                  .arg(QLatin1String(k.name), hexByte(k.value), cell(k.clientSends, k.fromClient),
                       cell(k.serverSends, k.fromServer),
                       k.datagram ? QStringLiteral("UDP datagrams") : QStringLiteral("the connection"));
    }
    return md;
}

} // namespace tavik::wire
