/*
 * Reads the Info section of set.ini into a SetIni. readSetIni loads the bytes, decodeIniBytes
 * turns them into text, iniSection collects the section's entries, and parseSetIni copies the
 * known keys over the struct's defaults.
 */
#include "setini.h"

#include "protocol/gbk.h"

#include <QFile>

namespace tavik {

namespace {

QString unquote(QString value)
{
    // Trims first, so the quotes may be surrounded by spaces; a lone quote character or unmatched
    // quotes stay in the value.
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QHash<QString, QString> iniSection(const QString &text, const QString &section)
{
    QHash<QString, QString> entries;
    const QString wanted = section.trimmed().toLower();
    bool inside = false;
    const QStringList lines = text.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // Every header sets inside anew, so a later section ends the wanted one, and a header
            // without ']' ends it too.
            inside = close > 0 && line.mid(1, close - 1).trimmed().toLower() == wanted;
            continue;
        }
        if (!inside)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines with no '=' and lines whose key would be empty.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        if (!key.isEmpty() && !entries.contains(key))
            entries.insert(key, unquote(line.mid(eq + 1)));
    }
    return entries;
}

QString decodeIniBytes(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    return gbk::decode(bytes);
}

SetIni parseSetIni(QByteArrayView content)
{
    const QHash<QString, QString> info = iniSection(decodeIniBytes(content), QStringLiteral("Info"));
    SetIni ini;
    auto text = [&info](const char *key, QString &out) {
        const auto it = info.constFind(QString::fromLatin1(key).toLower());
        if (it != info.constEnd())
            out = *it;
    };
    auto integer = [&info](const char *key, int &out) {
        const auto it = info.constFind(QString::fromLatin1(key).toLower());
        bool ok = false;
        // A missing key, or text that is not a decimal number, leaves ok false, so out keeps its
        // default: Port=abc leaves Port 0.
        const int value = it != info.constEnd() ? it->toInt(&ok, 10) : 0;
        if (ok)
            out = value;
    };
    text("Title", ini.Title);
    text("IP", ini.IP);
    integer("Port", ini.Port);
    text("Visible", ini.Visible);
    text("HTTP", ini.HTTP);
    integer("theH", ini.theH);
    text("Skins", ini.Skins);
    return ini;
}

SetIni readSetIni(const QString &path)
{
    QFile file(path);
    // set.ini is a few hundred bytes; a huge file is not ours.
    constexpr qint64 limit = 1 << 20;
    // A file that cannot be opened or is larger than 1 MiB gives the defaults.
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return SetIni();
    return parseSetIni(file.read(limit));
}

} // namespace tavik
