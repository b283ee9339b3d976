/*
 * Reads the server's INI configuration into ServerConfig group by group, starting from the values
 * already held so any absent key keeps its current value. Helpers read range-checked integers,
 * booleans and strings. A bad value keeps the old one and records an error, and reading goes on so
 * the remaining keys still apply. setListen parses the listen address and load uses it for the
 * server listen key. load returns one error text, empty when everything read well.
 */
#include "config.h"

#include <QDate>
#include <QFileInfo>
#include <QSettings>

namespace tavik::server {

namespace {

// Returns current when the key is absent or its trimmed value is not an integer within lo to hi.
// It writes error only while error is still empty. Example: port 70000 keeps the old port and
// reports the 1 to 65535 range.
int readInt(QSettings &s, const char *key, int current, int lo, int hi, QString *error)
{
    const QString k = QLatin1String(key);
    if (!s.contains(k))
        return current;
    bool ok = false;
    const int v = s.value(k).toString().trimmed().toInt(&ok);
    if (!ok || v < lo || v > hi) {
        if (error->isEmpty())
            *error = QStringLiteral("%1: expects a number from %2 to %3").arg(k).arg(lo).arg(hi);
        return current;
    }
    return v;
}

// Only 1, true, yes or on, trimmed and in any case, read as true; any other text reads as false
// and is never reported as an error.
bool readBool(QSettings &s, const char *key, bool current)
{
    const QString k = QLatin1String(key);
    if (!s.contains(k))
        return current;
    const QString v = s.value(k).toString().trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes") ||
           v == QLatin1String("on");
}

// Returns the raw value without trimming; callers trim where they need to.
QString readString(QSettings &s, const char *key, const QString &current)
{
    const QString k = QLatin1String(key);
    return s.contains(k) ? s.value(k).toString() : current;
}

} // namespace

// Splits at the last colon so IPv6 colons stay in the host: "[::1]:4000" gives host ::1 and port
// 4000, and brackets are removed only when both are present. An empty host listens on any address.
// QHostAddress takes only numeric forms, so a host name gives a null address and an error. Both
// members change only when host and port are valid.
QString ServerConfig::setListen(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return QStringLiteral("listen address must be ADDR:PORT");
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    // An empty or non-numeric port fails toUInt; port 0 passes the range check.
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return QStringLiteral("bad port in %1").arg(text);
    QHostAddress address = host.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(host);
    if (address.isNull())
        return QStringLiteral("bad address in %1 (give a numeric address)").arg(text);
    listenAddress = address;
    listenPort = quint16(port);
    return {};
}

// Only one error text comes back even when several keys are bad; setListen, the driver check and
// the calendar checks overwrite it, while readInt keeps an earlier one.
QString ServerConfig::load(const QString &file)
{
    // Checked first because QSettings reads a missing file as empty without reporting an error.
    if (!QFileInfo::exists(file))
        return QStringLiteral("no configuration file %1").arg(file);
    QSettings s(file, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return QStringLiteral("cannot read %1").arg(file);
    QString error;

    s.beginGroup(QStringLiteral("server"));
    if (s.contains(QStringLiteral("listen"))) {
        const QString e = setListen(s.value(QStringLiteral("listen")).toString().trimmed());
        if (!e.isEmpty())
            error = e;
    }
    loginTimeoutMs = readInt(s, "login_timeout_ms", loginTimeoutMs, 50, 3'600'000, &error);
    idleTimeoutMs = readInt(s, "idle_timeout_ms", idleTimeoutMs, 100, 86'400'000, &error);
    outputCapBytes = readInt(s, "output_cap_bytes", outputCapBytes, 16 * 1024, 64 * 1024 * 1024, &error);
    shutdownGraceMs = readInt(s, "shutdown_grace_ms", shutdownGraceMs, 0, 60'000, &error);
    directoryPollMs = readInt(s, "directory_poll_ms", directoryPollMs, 0, 3'600'000, &error);
    bulletinSweepMs = readInt(s, "bulletin_sweep_ms", bulletinSweepMs, 10, 3'600'000, &error);
    isOnlyUp = readBool(s, "is_only_up", isOnlyUp);
    isLevel = readBool(s, "is_level", isLevel);
    url = readString(s, "url", url);
    s.endGroup();

    s.beginGroup(QStringLiteral("security"));
    pbkdf2Iterations = readInt(s, "pbkdf2_iterations", pbkdf2Iterations, 1'000, 10'000'000, &error);
    passwordWorkers = readInt(s, "password_workers", passwordWorkers, 0, 256, &error);
    passwordSharePercent = readInt(s, "password_share", passwordSharePercent, 1, 90, &error);
    rememberVerified = readBool(s, "remember_verified_logins", rememberVerified);
    s.endGroup();

    s.beginGroup(QStringLiteral("database"));
    // Driver names become Qt SQL driver names: sqlite turns into QSQLITE, postgresql or psql into
    // QPSQL. Any other name is reported but stays in database.driver.
    database.driver = readString(s, "driver", database.driver).trimmed().toUpper();
    if (database.driver == QLatin1String("SQLITE"))
        database.driver = QStringLiteral("QSQLITE");
    if (database.driver == QLatin1String("POSTGRESQL") || database.driver == QLatin1String("PSQL"))
        database.driver = QStringLiteral("QPSQL");
    if (database.driver != QLatin1String("QSQLITE") && database.driver != QLatin1String("QPSQL"))
        error = QStringLiteral("database/driver: sqlite or postgresql");
    database.path = readString(s, "path", database.path);
    database.host = readString(s, "host", database.host);
    database.port = readInt(s, "port", database.port, 1, 65535, &error);
    database.name = readString(s, "name", database.name);
    database.user = readString(s, "user", database.user);
    database.password = readString(s, "password", database.password);
    const QString sync =
        readString(s, "synchronous",
                   database.synchronousFull ? QStringLiteral("full") : QStringLiteral("normal"))
            .trimmed()
            .toLower();
    // Any value other than normal, a misspelling included, selects full.
    database.synchronousFull = sync != QLatin1String("normal");
    database.busyTimeoutMs = readInt(s, "busy_timeout_ms", database.busyTimeoutMs, 0, 600'000, &error);
    s.endGroup();

    s.beginGroup(QStringLiteral("ftp"));
    ftp.onServerHost = readBool(s, "on_server_host", ftp.onServerHost);
    ftp.host = readString(s, "host", ftp.host).trimmed();
    ftp.port = readInt(s, "port", ftp.port, 1, 65535, &error);
    ftp.user = readString(s, "user", ftp.user);
    ftp.password = readString(s, "password", ftp.password);
    ftp.path = readString(s, "path", ftp.path);
    s.endGroup();

    s.beginGroup(QStringLiteral("calendar"));
    if (s.contains(QStringLiteral("weekend"))) {
        QList<int> days;
        // QSettings splits a comma-separated INI value into a list, so weekend=6,7 gives Saturday
        // and Sunday. Bad entries are reported and dropped, and the valid ones are still kept.
        const QStringList parts = s.value(QStringLiteral("weekend")).toStringList();
        for (const QString &p : parts) {
            bool ok = false;
            const int d = p.trimmed().toInt(&ok);
            if (ok && d >= 1 && d <= 7)
                days << d;
            else if (!p.trimmed().isEmpty())
                error = QStringLiteral("calendar/weekend: ISO day numbers 1 (Monday) to 7 (Sunday)");
        }
        // When the key is present it replaces the whole list, so an empty value leaves no weekend
        // days.
        weekendDays = days;
    }
    if (s.contains(QStringLiteral("holidays"))) {
        // Holidays are replaced the same way and kept as yyyy-MM-dd text once they parse as real
        // dates; a day that does not exist in its month is refused.
        holidays.clear();
        const QStringList parts = s.value(QStringLiteral("holidays")).toStringList();
        for (const QString &p : parts) {
            const QString d = p.trimmed();
            if (d.isEmpty())
                continue;
            if (!QDate::fromString(d, QStringLiteral("yyyy-MM-dd")).isValid())
                error = QStringLiteral("calendar/holidays: dates as yyyy-MM-dd");
            else
                holidays << d;
        }
    }
    // Hours per working day, from 1 to 24.
    dayHours = readInt(s, "day_hours", dayHours, 1, 24, &error);
    s.endGroup();
    return error;
}

} // namespace tavik::server
