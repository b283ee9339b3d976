// GBK text as it travels on the wire and sits in files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tavik::gbk {

// Writes text into out, at most capacity bytes, and never half a double-byte
// character: the cut falls on the last whole character that fits. Characters
// GBK cannot hold are written as '?'. Returns the number of bytes written.
int encodeInto(QStringView text, char *out, int capacity);

// The whole text in GBK.
QByteArray encode(QStringView text);

// The text cut to capacity bytes on a character boundary.
QByteArray encode(QStringView text, int capacity);

// Number of GBK bytes the text takes.
int byteLength(QStringView text);

// True when every character of text has a GBK form.
bool canEncode(QStringView text);

// GBK bytes to text. A lead byte without a valid trail byte (also one cut off
// at the end) decodes as U+FFFD and the byte after it is read afresh.
QString decode(const char *data, qsizetype size);
inline QString decode(QByteArrayView bytes)
{
    return decode(bytes.data(), bytes.size());
}

} // namespace tavik::gbk
