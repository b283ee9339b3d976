// An in-process server on 127.0.0.1 with the demo organisation in a fresh
// SQLite file; every demo account has DemoPassword.
#pragma once

#include "server/admin/admin.h"
#include "server/server.h"
#include "server/storage/storage.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tavik::test {

inline const QString DemoPassword = QStringLiteral("demo-pw-1");

struct ServerFixture
{
    QTemporaryDir dir;
    server::ServerConfig config;
    // With ownClock set before start(), the server's clock stands still
    // until advance() moves it: time limits are then reached by the test,
    // not by a busy machine.
    bool ownClock = false;
    qint64 clockMs = 0;
    std::unique_ptr<server::Storage> storage;
    std::unique_ptr<server::Server> server;

    ServerFixture()
    {
        config.listenAddress = QHostAddress(QHostAddress::LocalHost);
        config.listenPort = 0;
        config.database.path = dir.filePath(QStringLiteral("tavik.db"));
        config.pbkdf2Iterations = 1000; // tests check behaviour, not cost
        config.shutdownGraceMs = 60'000;
    }

    // Creates the database with the demo organisation and starts the server.
    bool start()
    {
        storage = std::make_unique<server::Storage>(config.database);
        if (!storage->open().isEmpty())
            return false;
        QString text;
        QTextStream out(&text);
        QList<server::DepartmentRow> existing;
        if (!storage->accounts().departments(&existing))
            return false;
        if (existing.isEmpty() &&
            !server::admin::initDemo(*storage, DemoPassword, config.pbkdf2Iterations, out).isEmpty())
            return false;
        server = std::make_unique<server::Server>(config, *storage);
        if (ownClock)
            server->setClock([this] { return clockMs; });
        return server->start().isEmpty();
    }

    // Moves the server's own clock on and lets it act on its time limits.
    void advance(qint64 ms)
    {
        clockMs += ms;
        server->sweep();
    }

    quint16 port() const { return server->port(); }
    qint32 idOf(const QString &login) const
    {
        const auto *a = server->directory().accountByLogin(login);
        return a ? a->id : 0;
    }

    // More people in the first department (bulk0, bulk1, ...), and the
    // running server told.
    bool addBulkAccounts(int count)
    {
        const bool added = storage->database().transaction([&] {
            for (int i = 0; i < count; ++i) {
                server::AccountRow row;
                row.branchId = server->directory().departments().first().id;
                row.loginName = QStringLiteral("bulk%1").arg(i);
                row.name = QStringLiteral("员工%1").arg(i);
                if (!storage->accounts().addAccount(row))
                    return false;
            }
            return true;
        });
        return added && server->reloadDirectory();
    }
};

} // namespace tavik::test
