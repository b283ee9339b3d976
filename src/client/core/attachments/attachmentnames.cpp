/*
 * Builds and checks attachment file names. It makes a timestamped server name and a display name
 * cut to a GBK byte budget. It tests whether a name from an item can only name a plain file in the
 * attachment folder, and it makes a cleaned-up name for saving. It also tests whether opening a
 * file would run it. The helpers in the anonymous namespace share the path-cutting,
 * forbidden-character and device-name rules.
 */
#include "attachmentnames.h"

#include "protocol/gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>

namespace tavik {

namespace {

constexpr int kDisplayLimit = 30; // bytes of TrueFileName
constexpr int kDisplayTail = 15;  // bytes kept of a longer name
constexpr int kServerNameLimit = 25;

QString lastPathPart(const QString &path)
{
    // Both separators count, so a Windows-style or Unix-style path loses its folder part either
    // way; a name with no separator comes back whole.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with or without a suffix, name a
// device rather than a file on Windows.
bool isDeviceName(const QString &name)
{
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name.trimmed()).hasMatch();
}

bool isForbiddenInName(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"/\\:*?\"<>|").contains(c);
}

} // namespace

QString attachmentServerName(char prefix, const QDateTime &now)
{
    // The prefix, then 17 timestamp digits, makes an 18-character name.
    return QChar::fromLatin1(prefix) + now.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
}

QString attachmentDisplayName(const QString &localPath)
{
    const QString name = lastPathPart(localPath);
    // Names under 30 bytes stay whole; a name of exactly 30 bytes is already cut.
    if (gbk::byteLength(name) < kDisplayLimit)
        return name;
    // Whole characters from the end while they fit in the tail.
    int bytes = 0;
    qsizetype from = name.size();
    while (from > 0) {
        qsizetype start = from - 1;
        // A surrogate pair is measured and kept as one character, so the tail never starts in the
        // middle of a pair.
        if (start > 0 && name.at(start).isLowSurrogate() && name.at(start - 1).isHighSurrogate())
            --start;
        const int len = gbk::byteLength(QStringView(name).mid(start, from - start));
        // Because only whole characters are added, the tail can fall short of 15 bytes: with
        // two-byte characters, seven fit in 14 bytes, and an eighth would make 16, so the loop
        // stops there.
        if (bytes + len > kDisplayTail)
            break;
        bytes += len;
        from = start;
    }
    return name.mid(from);
}

bool isPlainAttachmentName(const QString &name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    // The byte length is counted in GBK, so ten two-byte characters (20 bytes) pass and thirteen
    // (26 bytes) fail.
    if (gbk::byteLength(name) > kServerNameLimit)
        return false;
    for (QChar c : name)
        if (isForbiddenInName(c))
            return false;
    // A name with leading or trailing whitespace is refused rather than trimmed, so the name that
    // is checked is the one that is used.
    if (name.trimmed() != name)
        return false;
    return !isDeviceName(name);
}

QString safeLocalFileName(const QString &trueFileName, const QString &fallback)
{
    QString name = lastPathPart(trueFileName);
    // Forbidden characters are replaced in place, so "a:b.txt" becomes "a_b.txt" rather than being
    // refused.
    for (QChar &c : name)
        if (isForbiddenInName(c))
            c = QLatin1Char('_');
    // Leading dots and spaces are stripped, which keeps the name from being hidden or from
    // reaching "..".
    qsizetype head = 0;
    while (head < name.size() && (name.at(head) == QLatin1Char('.') || name.at(head).isSpace()))
        ++head;
    name.remove(0, head);
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace()))
        name.chop(1);
    if (name.isEmpty())
        return fallback;
    // The underscore is added after stripping, so " nul.txt " becomes "_nul.txt".
    if (isDeviceName(name))
        name.prepend(QLatin1Char('_'));
    return name;
}

bool wouldRunWhenOpened(const QString &path)
{
    const QFileInfo info(path);
    // The executable bit alone is enough on systems that have it, whatever the suffix.
    if (info.isFile() && info.isExecutable())
        return true;
    // Types that a desktop runs (or hands to an interpreter) when opened.
    static const QSet<QString> suffixes = {
        QStringLiteral("exe"),         QStringLiteral("com"),      QStringLiteral("bat"),
        QStringLiteral("cmd"),         QStringLiteral("msi"),      QStringLiteral("msp"),
        QStringLiteral("scr"),         QStringLiteral("pif"),      QStringLiteral("cpl"),
        QStringLiteral("lnk"),         QStringLiteral("url"),      QStringLiteral("reg"),
        QStringLiteral("hta"),         QStringLiteral("vb"),       QStringLiteral("vbs"),
        QStringLiteral("vbe"),         QStringLiteral("js"),       QStringLiteral("jse"),
        QStringLiteral("ws"),          QStringLiteral("wsf"),      QStringLiteral("wsh"),
        QStringLiteral("wsc"),         QStringLiteral("ps1"),      QStringLiteral("psm1"),
        QStringLiteral("msc"),         QStringLiteral("jar"),      QStringLiteral("sh"),
        QStringLiteral("bash"),        QStringLiteral("csh"),      QStringLiteral("ksh"),
        QStringLiteral("zsh"),         QStringLiteral("py"),       QStringLiteral("pyw"),
        QStringLiteral("pl"),          QStringLiteral("rb"),       QStringLiteral("php"),
        QStringLiteral("desktop"),     QStringLiteral("appimage"), QStringLiteral("run"),
        QStringLiteral("bin"),         QStringLiteral("command"),  QStringLiteral("app"),
        QStringLiteral("deb"),         QStringLiteral("rpm"),      QStringLiteral("so"),
        QStringLiteral("dll"),         QStringLiteral("sys"),      QStringLiteral("drv"),
        QStringLiteral("application"), QStringLiteral("gadget"),   QStringLiteral("inf"),
        QStringLiteral("scf"),         QStringLiteral("chm"),      QStringLiteral("xbap"),
    };
    // The suffix is lower-cased, so "SETUP.EXE" matches "exe".
    if (suffixes.contains(info.suffix().toLower()))
        return true;
    // Scripts (#!), ELF and Windows programs by their first bytes, whatever
    // the name says.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // The first four bytes are read; a file that cannot be opened skips this check and falls
        // through to the MIME test.
        const QByteArray head = file.read(4);
        if (head.startsWith("#!") || head.startsWith("MZ") ||
            head == QByteArray("\x7f"
                               "ELF"))
            return true;
    }
    static const char *const runnable[] = {
        "application/x-executable",
        "application/x-sharedlib",
        "application/x-pie-executable",
        "application/x-ms-dos-executable",
        "application/x-msdownload",
        "application/x-shellscript",
        "application/x-desktop",
        "application/x-msi",
        "application/x-java-archive",
        "text/x-python",
        "text/x-python3",
        "application/x-perl",
        "application/x-ruby",
        "application/x-php",
        "application/javascript",
        "application/x-executable-script",
        "application/x-csh",
        "application/x-sh",
    };
    // inherits also matches subtypes of each listed type, so types derived from these count as
    // runnable too.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const char *name : runnable)
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    return false;
}

} // namespace tavik
