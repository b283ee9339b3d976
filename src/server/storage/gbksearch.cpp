#include "gbksearch.h"

#include "database.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cstring>

namespace tavik::server::gbksearch {

namespace {

// Bytes taken by the character starting at p, read as the GBK decoder does:
// a lead byte with a trail byte after it is one character, anything else a
// byte of its own.
qsizetype charLength(const quint8 *p, const quint8 *end)
{
    if (p[0] < 0x81 || p[0] == 0xFF || p + 1 >= end)
        return 1;
    const quint8 t = p[1];
    return t >= 0x40 && t <= 0xFE && t != 0x7F ? 2 : 1;
}

void sqliteContains(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The pointer first, then the size, as SQLite asks.
    const auto *hay = static_cast<const char *>(sqlite3_value_blob(argv[0]));
    const int haySize = sqlite3_value_bytes(argv[0]);
    const auto *needle = static_cast<const char *>(sqlite3_value_blob(argv[1]));
    const int needleSize = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(context, contains(QByteArrayView(hay, haySize), QByteArrayView(needle, needleSize)));
}

// The same walk in PL/pgSQL: a byte search first, the walk only when the
// bytes occur at all.
const char PostgresFunction[] = R"(CREATE OR REPLACE FUNCTION gbk_contains(hay bytea, needle bytea)
RETURNS boolean LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    i integer := 1;
    n integer := length(hay);
    m integer := length(needle);
    b integer;
    t integer;
BEGIN
    IF m = 0 THEN RETURN true; END IF;
    IF position(needle IN hay) = 0 THEN RETURN false; END IF;
    WHILE i + m - 1 <= n LOOP
        IF substring(hay FROM i FOR m) = needle THEN RETURN true; END IF;
        b := get_byte(hay, i - 1);
        IF b < 129 OR b = 255 OR i >= n THEN
            i := i + 1;
        ELSE
            t := get_byte(hay, i);
            IF t >= 64 AND t <= 254 AND t <> 127 THEN i := i + 2; ELSE i := i + 1; END IF;
        END IF;
    END LOOP;
    RETURN false;
END
$$)";

} // namespace

bool contains(QByteArrayView haystack, QByteArrayView needle)
{
    if (needle.isEmpty())
        return true;
    const auto *p = reinterpret_cast<const quint8 *>(haystack.data());
    const quint8 *const end = p + haystack.size();
    const qsizetype m = needle.size();
    while (end - p >= m) {
        if (std::memcmp(p, needle.data(), size_t(m)) == 0)
            return true;
        p += charLength(p, end);
    }
    return false;
}

QString install(Database &db)
{
    if (db.isSqlite()) {
        const QVariant v = db.handle().driver()->handle();
        sqlite3 *handle = v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0
                              ? *static_cast<sqlite3 *const *>(v.data())
                              : nullptr;
        if (!handle)
            return QStringLiteral("no SQLite handle to add gbk_contains() to");
        if (sqlite3_create_function_v2(handle, "gbk_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       &sqliteContains, nullptr, nullptr, nullptr) != SQLITE_OK)
            return QStringLiteral("cannot add gbk_contains() to SQLite");
        return {};
    }
    QSqlQuery q = db.query();
    if (!q.exec(QString::fromLatin1(PostgresFunction)))
        return QStringLiteral("cannot create gbk_contains() in PostgreSQL");
    return {};
}

} // namespace tavik::server::gbksearch
