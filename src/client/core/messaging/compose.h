// What a composed message becomes on the wire: one TCBMsg per recipient and
// part. A text longer than Content holds (255 GBK bytes) is split on bytes,
// each part as long as fits on a character boundary, and every part after the
// first carries the subject with "(2)", "(3)" ... appended; all recipients get
// part 1 before anyone gets part 2.
#pragma once

#include "protocol/protocol.h"

#include <QList>
#include <QString>

namespace tavik {

// Recipient kinds (the radio buttons' tags).
enum MessageRecipients : qint32 { mrEverybody = 0, mrPeople = 1, mrDepartments = 3 };

// The text in parts of at most capacity GBK bytes each, cut between characters.
QStringList splitOnBytes(const QString &text, int capacity = 255);

// A text cut to capacity GBK bytes as the record will carry it.
QString cutToBytes(const QString &text, int capacity);

struct MessageDraft
{
    QString subject;
    QString text;
    qint32 typeId = mrPeople;
    QList<qint32> recipients; // employee or department ids; ignored for everybody
    QString fromName;         // Me.Name
    QString TrueFileName;
    QString FileName;
    qint32 FileSize = 0;
    double sendDateTime = 0;
};

// The records in sending order.
QList<TCBMsg> composeMessages(const MessageDraft &d);

} // namespace tavik
