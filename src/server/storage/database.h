// One database connection (SQLite or PostgreSQL through Qt SQL), its schema
// migrations and transactions. Used from the thread that opened it.
#pragma once

#include "server/config.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>

namespace tavik::server {

class Checkpointer;

class Database
{
public:
    explicit Database(const DatabaseConfig &config);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Connects, sets the durability pragmas and applies pending migrations.
    // Returns an error text, empty on success.
    QString open();
    void close();

    bool isSqlite() const { return config_.driver == QLatin1String("QSQLITE"); }
    QSqlDatabase handle() const;
    // A query on this connection, ready to prepare.
    QSqlQuery query() const;
    // Prepares text, binds values in order and executes; on failure logs the
    // statement (never the values) and returns false. A PostgreSQL connection
    // found lost is opened again: a statement outside a transaction then
    // runs once more (q is then a query on the new connection).
    bool exec(QSqlQuery &q, const QString &text, const QVariantList &values = {});

    // Runs fn in one transaction: commits when it returns true, else rolls
    // back. Nested calls join the outer transaction. A PostgreSQL connection
    // found lost at the start is opened again first; one lost during the
    // transaction fails it (nothing of it is stored) and is opened again for
    // the next.
    bool transaction(const std::function<bool()> &fn);

    int schemaVersion();
    // The background checkpoint of a SQLite database; null when not used.
    const Checkpointer *checkpointer() const { return checkpointer_.get(); }

private:
    QString migrate();
    void setSessionOptions();
    // When a PostgreSQL connection no longer answers, opens it again; true
    // when it was lost and is open again.
    bool reconnectIfLost();

    DatabaseConfig config_;
    QString connectionName_;
    int depth_ = 0;
    std::unique_ptr<Checkpointer> checkpointer_;
};

} // namespace tavik::server
