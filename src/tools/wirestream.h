// The two directions of tavik-wire: a raw packet stream to JSON lines, and
// JSON lines back to the stream. Kept apart from main() so tests can drive it.
#pragma once

#include "protocol/kinds.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tavik::wire {

struct Result
{
    QByteArray output; // JSON lines (decode) or packet bytes (encode)
    QString error;     // empty on success
};

// One JSON object per line for every packet and every dropped byte. A stream
// that ends inside a packet yields the complete packets before it and an error
// naming the byte offset and the kind.
Result decodeStream(Direction from, QByteArrayView stream);

// The packets that JSON lines describe. On any error the output is empty and
// the error names the line.
Result encodeLines(Direction from, QByteArrayView text);

// "server" or "client".
QString directionName(Direction from);

// The table of kinds as Markdown: value, and the record each way with its size.
QString kindTableMarkdown();

} // namespace tavik::wire
