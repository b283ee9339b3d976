// The message history: every message received or sent is appended to an XML
// file of the login name in the message folder, "<name>.xml" for received
// and "My<name>.xml" for sent messages. Other programs read these files, so
// the layout is fixed: GBK text, CR LF line ends, a four-line new file
//
//   <?xml version="1.0" encoding="gb2312"?>
//   <?xml-stylesheet type='text/xsl' href='Msg.xsl'?>
//   <Log FirstSessionID="<own ID>" LastSessionID="<id of the first message>">
//   </Log>
//
// and each message one Message element on a line of its own before </Log>.
//
// An append writes in place over the closing tag and never reads or rewrites
// the rest of the file, so it costs the same whatever the file's length. A
// file cut short in the middle of an append (crash, power loss) is cut back
// to its last whole message and closed again before anything is added.
#pragma once

#include "protocol/protocol.h"

#include <QByteArray>
#include <QString>

namespace tavik {

enum class HistoryKind { Received, Sent };

// The folder of the history files: the message folder, or "Msg" under
// TAVIK_CONFIG_DIR when that variable redirects the settings (tests, and
// several clients run from one build).
QString historyFolder(const QString &msgPath);

// The history folder's file for a login name: "<name>.xml" or "My<name>.xml".
// Characters that would lead out of the folder (separators, control
// characters) are replaced by '_', so the file always lies in the folder.
QString historyFileName(const QString &loginName, HistoryKind kind);

// Text for an attribute value or element content: the characters special to
// XML as entities, line breaks and tabs as character references (the
// element stays on one line), other control characters as '?', characters
// GBK has no bytes for as character references.
QString xmlEscaped(const QString &text);

// The Message element of a message, on one line, without its line break.
// from is the sender (received) or the recipients text (sent).
QString messageElement(const TCBMsg &m, const QString &from);

// The four lines of a new file.
QByteArray historyHeader(qint32 firstSessionId, qint32 lastSessionId);

class HistoryStore
{
public:
    // folder: the message folder (created when missing); myId: the own
    // employee ID, written once into a new file.
    HistoryStore(QString folder, QString loginName, qint32 myId);

    QString path(HistoryKind kind) const;

    // SaveMsg: a received message, from its FromObj.
    bool SaveMsg(const TCBMsg &m);
    // SaveToMsg: a sent message with its recipients text ("所有的人" for everybody).
    bool SaveToMsg(const TCBMsg &m, const QString &recipients);

    // Closes a file cut short by an interrupted append: everything after the
    // last whole message (or after the Log start tag) goes, and </Log> ends
    // the file again. A file with no whole Log start tag is started afresh
    // as a new file would be. True when the file is whole (or was made so);
    // false when it is missing or cannot be written.
    static bool repair(const QString &path, qint32 firstSessionId = 0, qint32 lastSessionId = 0);

private:
    bool append(HistoryKind kind, const TCBMsg &m, const QString &from);

    QString m_folder;
    QString m_loginName;
    qint32 m_myId;
};

} // namespace tavik
