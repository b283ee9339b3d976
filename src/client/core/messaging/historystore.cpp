/*
 * Appends history messages by writing over the closing tag in place. prepare opens or creates the
 * file and asks locateTail where that tag sits: a quick check of the last bytes first, otherwise
 * one scan of the whole file for the last whole part. append then writes an optional line break,
 * the GBK-encoded Message element, a line end and the closing tag at that offset. repair uses the
 * same prepare and then closes the file again. xmlEscaped keeps each element on one line and turns
 * every character GBK lacks into a character reference.
 */
#include "historystore.h"

#include "protocol/daynumber.h"
#include "protocol/gbk.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <optional>

Q_LOGGING_CATEGORY(lcHistory, "tavik.messaging.history")

namespace tavik {

namespace {

// The quick tail check compares against these exact bytes, CR LF included. A file whose last tag
// lacks the line end therefore goes through the full scan.
const QByteArray kClosing = QByteArrayLiteral("</Log>\r\n");
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// The text of the Style attribute, the same for every message.
const QString kStyle = QStringLiteral("font-family:宋体;color:#000000;font-size:12pt;text-decoration:");

// ASCII always counts as GBK. Code points above 0xFFFF never do, because one UTF-16 unit cannot
// hold them. Anything else is asked of the encoder as a single unit.
bool gbkHas(char32_t c)
{
    if (c < 0x80)
        return true;
    if (c > 0xFFFF)
        return false;
    const char16_t unit = char16_t(c);
    return gbk::canEncode(QStringView(&unit, 1));
}

// Where the next element goes in an open history file.
struct Tail
{
    qint64 pos = -1;        // offset of the closing tag; -1: no Log start tag, start afresh
    bool needBreak = false; // the byte before pos does not end a line
    bool cut = false;       // bytes after pos must go before writing
};

Tail locateTail(QFile &f)
{
    Tail t;
    const qint64 size = f.size();
    // The usual case: the file ends in the closing tag written last time.
    if (size >= kClosing.size()) {
        // One byte more than the tag is read so the byte before the tag can be checked. For a
        // 100-byte file this reads the 9 bytes from offset 91, and the tag starts at 92. When the
        // file is exactly the tag, from is 0 and needBreak stays false.
        const qint64 from = qMax<qint64>(0, size - kClosing.size() - 1);
        if (!f.seek(from))
            return t;
        const QByteArray end = f.read(size - from);
        if (end.endsWith(kClosing)) {
            t.pos = size - kClosing.size();
            t.needBreak = end.size() > kClosing.size() && end.at(0) != '\n';
            return t;
        }
    }
    // Cut short (or edited): find the last whole part. Rare, so the whole
    // file is read once.
    if (!f.seek(0))
        return t;
    const QByteArray data = f.readAll();
    qsizetype e = data.size();
    // Trailing CR, LF, space, tab and NUL bytes are ignored when looking for the last tag.
    while (e > 0 && (data.at(e - 1) == '\r' || data.at(e - 1) == '\n' || data.at(e - 1) == ' ' ||
                     data.at(e - 1) == '\t' || data.at(e - 1) == '\0'))
        --e;
    qsizetype pos = -1;
    static const QByteArray closeTag = QByteArrayLiteral("</Log>");
    static const QByteArray messageEnd = QByteArrayLiteral("</Message>");
    // The cases are tried in order: a closing tag at the trimmed end, then the end of the last
    // Message element, then just after the Log start tag.
    if (QByteArrayView(data.constData(), e).endsWith(closeTag)) {
        pos = e - closeTag.size();
    } else if (const qsizetype m = data.lastIndexOf(messageEnd, e); m >= 0) {
        pos = m + messageEnd.size();
    } else {
        qsizetype s = data.indexOf("<Log ");
        if (s < 0)
            s = data.indexOf("<Log>");
        if (s >= 0) {
            const qsizetype gt = data.indexOf('>', s);
            // "<Log .../>" holds nothing and cannot take children as it stands.
            if (gt > s && data.at(gt - 1) != '/')
                pos = gt + 1;
        }
    }
    // Nothing usable was found, so pos stays -1 and prepare writes a new header over the whole
    // file.
    if (pos < 0)
        return t;
    // Keep a line break that ends the last whole part; drop everything after.
    if (data.mid(pos, 2) == kLineEnd)
        pos += 2;
    t.pos = pos;
    t.needBreak = pos > 0 && data.at(pos - 1) != '\n';
    // cut is also true when only a closing tag or whitespace follows pos. That text is dropped
    // too, and the caller writes the closing tag again.
    t.cut = pos != data.size();
    return t;
}

// False if the seek, the full write or the flush fails. Bytes past the written range are left as
// they are; every caller writes at least the closing tag at the end.
bool writeAt(QFile &f, qint64 pos, const QByteArray &bytes)
{
    return f.seek(pos) && f.write(bytes) == bytes.size() && f.flush();
}

// Opens the file for an append, creating or restarting it as needed; returns
// the tail to write at.
std::optional<Tail> prepare(QFile &f, qint32 firstId, qint32 lastId)
{
    // ReadWrite creates a missing file. repair checks for existence first, so only append ever
    // creates one.
    if (!f.open(QIODevice::ReadWrite))
        return std::nullopt;
    Tail t;
    // An empty file skips the scan, and pos -1 makes it get a header.
    if (f.size() > 0)
        t = locateTail(f);
    if (t.pos < 0) {
        const QByteArray header = historyHeader(firstId, lastId);
        if (!f.resize(0) || !writeAt(f, 0, header))
            return std::nullopt;
        // The header ends in the closing tag, so the first element goes where that tag starts. The
        // line before it already ends in CR LF, so no break is needed.
        t = Tail{header.size() - kClosing.size(), false, false};
    } else if (t.cut) {
        qCWarning(lcHistory) << f.fileName() << "was cut short; its last whole message ends at" << t.pos;
        // The damaged tail goes before anything is written, so the new element follows the last
        // whole part directly.
        if (!f.resize(t.pos))
            return std::nullopt;
    }
    return t;
}

} // namespace

QString historyFolder(const QString &msgPath)
{
    const QString redirected = qEnvironmentVariable("TAVIK_CONFIG_DIR");
    // The redirected folder is built with '/' and a trailing '/', the same shape callers join file
    // names onto.
    return redirected.isEmpty() ? msgPath : redirected + QStringLiteral("/Msg/");
}

QString historyFileName(const QString &loginName, HistoryKind kind)
{
    QString name = loginName;
    // Only separators, ':' and control characters are replaced. "a/b" becomes "a_b.xml", or
    // "Mya_b.xml" for sent messages.
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'_';
    }
    return (kind == HistoryKind::Sent ? QStringLiteral("My") : QString()) + name + QStringLiteral(".xml");
}

QString xmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        char32_t cp = c.unicode();
        // A surrogate pair is joined into one code point. gbkHas rejects it, so it is written as a
        // single reference, for example "&#128512;".
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        } else if (c.isSurrogate()) {
            out += u'?'; // half a pair: no character at all
            continue;
        }
        switch (cp) {
        case '&':
            out += QStringLiteral("&amp;");
            continue;
        case '<':
            out += QStringLiteral("&lt;");
            continue;
        case '>':
            out += QStringLiteral("&gt;");
            continue;
        case '"':
            out += QStringLiteral("&quot;");
            continue;
        case '\r':
            out += QStringLiteral("&#13;");
            continue;
        case '\n':
            out += QStringLiteral("&#10;");
            continue;
        case '\t':
            out += QStringLiteral("&#9;");
            continue;
        default:
            break;
        }
        // XML 1.0 cannot hold these, not even as references.
        if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF) {
            out += u'?';
            continue;
        }
        if (!gbkHas(cp)) {
            out += QStringLiteral("&#%1;").arg(quint32(cp));
            continue;
        }
        // Only code points up to 0xFFFF reach this line, because gbkHas rejects all others, so one
        // QChar holds it.
        out += QChar(char16_t(cp));
    }
    return out;
}

QString messageElement(const TCBMsg &m, const QString &from)
{
    const QDateTime when = daynumber::toDateTime(m.SendDateTime);
    const QString date = when.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = when.time().toString(QStringLiteral("hh:mm:ss"));
    auto user = [](const QString &name) -> QString {
        return QStringLiteral("<User FriendlyName=\"") + xmlEscaped(name) + QStringLiteral("\"/>");
    };
    // From holds the sender or the recipients text, and To holds the message Title, which the
    // stylesheet shows as the subject. Style is the fixed constant and is not escaped.
    return QStringLiteral("<Message Date=\"") + date + QStringLiteral("\" Time=\"") + time +
           QStringLiteral("\" DateTime=\"") + date + u'T' + time + QStringLiteral("3Z\" SessionID=\"") +
           QString::number(m.id) + QStringLiteral("\"><From>") + user(from) + QStringLiteral("</From><To>") +
           user(m.Title) + QStringLiteral("</To><Text Style=\"") + kStyle + QStringLiteral("\">") +
           xmlEscaped(m.Content) + QStringLiteral("</Text><TrueFilename>") + user(m.TrueFileName) +
           QStringLiteral("</TrueFilename><Filename>") + user(m.FileName) +
           QStringLiteral("</Filename></Message>");
}

QByteArray historyHeader(qint32 firstSessionId, qint32 lastSessionId)
{
    // A new file is complete at once: the header already ends in the closing tag that appends will
    // write over.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
                             "<?xml-stylesheet type='text/xsl' href='Msg.xsl'?>\r\n"
                             "<Log FirstSessionID=\"") +
           QByteArray::number(firstSessionId) + QByteArrayLiteral("\" LastSessionID=\"") +
           QByteArray::number(lastSessionId) + QByteArrayLiteral("\">\r\n") + kClosing;
}

HistoryStore::HistoryStore(QString folder, QString loginName, qint32 myId)
    : m_folder(std::move(folder)), m_loginName(std::move(loginName)), m_myId(myId)
{}

QString HistoryStore::path(HistoryKind kind) const
{
    return QDir(m_folder).filePath(historyFileName(m_loginName, kind));
}

bool HistoryStore::SaveMsg(const TCBMsg &m)
{
    return append(HistoryKind::Received, m, m.FromObj);
}

bool HistoryStore::SaveToMsg(const TCBMsg &m, const QString &recipients)
{
    return append(HistoryKind::Sent, m, recipients);
}

bool HistoryStore::append(HistoryKind kind, const TCBMsg &m, const QString &from)
{
    // With an empty login name the file name would be only ".xml" or "My.xml", so nothing is
    // written. A missing folder is created first.
    if (m_loginName.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    QFile f(path(kind));
    // The two ids only reach a header when the file is new or restarted; an existing header is
    // left untouched.
    const std::optional<Tail> t = prepare(f, m_myId, m.id);
    if (!t)
        return false;
    QByteArray bytes;
    if (t->needBreak)
        bytes += kLineEnd;
    bytes += gbk::encode(messageElement(m, from));
    bytes += kLineEnd;
    bytes += kClosing;
    // A write that stops part way leaves no closing tag at the end. The next prepare then takes
    // the full scan and cuts back to the last whole Message.
    if (!writeAt(f, t->pos, bytes)) {
        qCWarning(lcHistory) << "could not append to" << f.fileName() << f.errorString();
        return false;
    }
    return true;
}

bool HistoryStore::repair(const QString &path, qint32 firstSessionId, qint32 lastSessionId)
{
    QFile f(path);
    // A missing file is reported and not created.
    if (!f.exists())
        return false;
    const std::optional<Tail> t = prepare(f, firstSessionId, lastSessionId);
    if (!t)
        return false;
    // prepare() cut the file back to its last whole part; close it again
    // unless it already ends in its closing tag.
    if (f.size() == t->pos + kClosing.size())
        return true;
    // Otherwise the closing tag is written again, with a CR LF before it when the last part does
    // not end a line.
    return writeAt(f, t->pos, (t->needBreak ? kLineEnd : QByteArray()) + kClosing);
}

} // namespace tavik
