// A connection of a test's own to a server's SQLite database file.
#pragma once

#include <QMultiMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace tavik::test {

// It reads what was stored, installs refusals and holds the write lock.
class Probe
{
public:
    explicit Probe(const QString &path) : name_(QStringLiteral("probe-%1").arg(++count_))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~Probe() { QSqlDatabase::removeDatabase(name_); }
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name_));
        return q.exec(sql);
    }
    // Title and id of every stored message.
    QMultiMap<QString, qint32> messages()
    {
        QMultiMap<QString, qint32> out;
        QSqlQuery q(QSqlDatabase::database(name_));
        if (q.exec(QStringLiteral("SELECT title, id FROM messages"))) {
            while (q.next())
                out.insert(q.value(0).toString(), q.value(1).toInt());
        }
        return out;
    }

private:
    static inline int count_ = 0;
    QString name_;
};

} // namespace tavik::test
