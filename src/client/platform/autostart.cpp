/*
 * Keeps the desktop session's autostart entry for a program. setAutoStart writes the entry at
 * autoStartFile() or removes it, and isAutoStart reads it back. On writing, the Exec value is
 * quoted by quoteExec and then escaped by escapeValue. On reading, it is unescaped and compared
 * with a fresh quoteExec of the program, so these steps must stay inverse to each other.
 */
#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavik::platform {

namespace {

constexpr char kEntryName[] = "任务管理";

// Exec quoting of the desktop entry format: the whole path in double quotes,
// with ", `, $ and \ escaped by a backslash.
QString quoteExec(const QString &program)
{
    QString quoted;
    for (QChar c : program) {
        // Each of these four characters gets a backslash in front, so /opt/a$b becomes "/opt/a\$b"
        // inside the quotes.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

// A string value of a desktop entry: a backslash must itself be escaped.
QString escapeValue(const QString &value)
{
    QString out = value;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'\n', QStringLiteral("\\n"));
    return out;
}

QString unescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar n = value[++i];
            // Only \n, \t and \s stand for other characters; any other escaped character is kept
            // as itself, so a doubled backslash gives one. A lone backslash at the end is copied
            // as it is.
            out += n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n == u's' ? QChar(u' ') : n;
        } else {
            out += value[i];
        }
    }
    return out;
}

} // namespace

QString autoStartFile()
{
    const QString configDir = qEnvironmentVariable("TAVIK_CONFIG_DIR");
    const QString base = !configDir.isEmpty()
                             ? configDir
                             : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/autostart/tavik.desktop");
}

bool isAutoStart(const QString &program)
{
    QFile file(autoStartFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // A group header turns matching on only inside [Desktop Entry], so Exec lines of other
        // groups are ignored.
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QStringLiteral("Exec="))) {
            // Only the first Exec line of the group decides.
            return unescapeValue(line.mid(5)) == quoteExec(program);
        }
    }
    return false;
}

bool setAutoStart(bool on, const QString &program)
{
    const QString path = autoStartFile();
    // Switching off succeeds when there is no file to remove.
    if (!on)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=") +
                         QString::fromUtf8(kEntryName) + QStringLiteral("\nExec=") +
                         escapeValue(quoteExec(program)) +
                         QStringLiteral("\nX-GNOME-Autostart-enabled=true\nTerminal=false\n");
    file.write(text.toUtf8());
    // QSaveFile writes to a temporary file, and commit replaces the entry only when all of the
    // writing succeeded.
    return file.commit();
}

} // namespace tavik::platform
