/*
 * Turns a message draft into wire records. Texts are measured and cut in GBK bytes, and the body
 * is split into parts on character boundaries. composeMessages then copies one shared base record
 * once per part and target, giving every part after the first a numbered subject.
 */
#include "compose.h"

#include "protocol/gbk.h"

namespace tavik {

QStringList splitOnBytes(const QString &text, int capacity)
{
    QStringList parts;
    const QByteArray bytes = gbk::encode(text);
    // A text that fits is returned whole as the only part. An empty text also gives one empty
    // part, so an empty message still yields records.
    if (bytes.size() <= capacity) {
        parts << text;
        return parts;
    }
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = qMin<qsizetype>(from + capacity, bytes.size());
        // Walk the characters from the start of this part so that a trail
        // byte is never taken for a lead byte.
        qsizetype i = from;
        while (i < end) {
            // A byte from 0x81 to 0xFE starts a two-byte GBK character; any other byte is one
            // character on its own.
            const int width = (quint8(bytes.at(i)) >= 0x81 && quint8(bytes.at(i)) <= 0xFE) ? 2 : 1;
            // A two-byte character that would cross the limit goes to the next part. With capacity
            // 255 and a lead byte at offset 254, this part ends at 254 and the next part starts
            // there.
            if (i + width > end)
                break;
            i += width;
        }
        end = i;
        parts << gbk::decode(bytes.constData() + from, end - from);
        from = end;
    }
    return parts;
}

QString cutToBytes(const QString &text, int capacity)
{
    return gbk::decode(gbk::encode(text, capacity));
}

QList<TCBMsg> composeMessages(const MessageDraft &d)
{
    TCBMsg base;
    base.FromObj = cutToBytes(d.fromName, 40);
    base.TrueFileName = cutToBytes(d.TrueFileName, 30);
    base.FileName = cutToBytes(d.FileName, 25);
    base.FileSize = d.FileSize;
    base.SendDateTime = d.sendDateTime;
    base.TypeID = d.typeId;

    // Everybody becomes the single target 0. Otherwise each listed id is a target, and an empty
    // list yields no records at all.
    const QList<qint32> targets = d.typeId == mrEverybody ? QList<qint32>{0} : d.recipients;
    const QStringList parts = splitOnBytes(d.text, 255);
    QList<TCBMsg> out;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        TCBMsg m = base;
        // The suffix is added before the cut to 100 bytes, so a subject already near that length
        // loses its "(2)". Part index 1 gets "(2)".
        m.Title = cutToBytes(p == 0 ? d.subject : d.subject + QStringLiteral("(%1)").arg(p + 1), 100);
        m.Content = parts.at(p);
        for (qint32 id : targets) {
            m.toObj = id;
            out << m;
        }
    }
    return out;
}

} // namespace tavik
