// Storage on SQLite and on PostgreSQL (same code), password hashes and the
// configuration file.
#include "fixture.h"
#include "pgfixture.h"

#include "server/password.h"
#include "server/storage/checkpointer.h"
#include "server/storage/migrations.h"

#include "support/peers.h"
#include "support/testclient.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

using namespace tavik;
using namespace tavik::test;
using namespace tavik::server;

// The data-driven tests here run on both SQLite and PostgreSQL. The PostgreSQL rows are skipped
// through REQUIRE_BACKEND when the PostgreSQL fixture could not be started in initTestCase.
class TestStorage : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // This is set only when the fixture started without an error; otherwise it stays null for the
    // whole run.
    std::unique_ptr<PostgresFixture> pg_;
    // Holds the latest error from starting PostgreSQL or from creating a database. It is shown in
    // the skip message.
    QString pgError_;
    // A counter shared by both backends, so every call gets a new file or database name.
    int databases_ = 0;

    // A fresh, empty database of the backend (REQUIRE_BACKEND first).
    DatabaseConfig freshConfig(const QString &backend)
    {
        // The counter is incremented before use, so numbering starts at 1 and one sequence serves
        // both kinds. For example, a first SQLite call gives db1.sqlite and a following PostgreSQL
        // call gives database t2.
        ++databases_;
        if (backend == QLatin1String("sqlite")) {
            DatabaseConfig c;
            c.path = dir_.filePath(QStringLiteral("db%1.sqlite").arg(databases_));
            return c;
        }
        const QString name = QStringLiteral("t%1").arg(databases_);
        // Without a running server, the start error is kept so that the skip message still
        // explains why.
        pgError_ = pg_ ? pg_->freshDatabase(name) : pgError_;
        // Without PostgreSQL this is a default config carrying only the name. REQUIRE_BACKEND has
        // already skipped the row before it can be used.
        DatabaseConfig c = pg_ ? pg_->config() : DatabaseConfig{};
        c.name = name;
        return c;
    }

    // A shared body for every `_data` function, giving one row per backend.
    void backends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

// Passes TAVIK_REQUIRE_PEER a condition that holds for SQLite, or for PostgreSQL once the fixture
// has started, together with a message that includes the recorded error.
#define REQUIRE_BACKEND(backend)                                                                             \
    TAVIK_REQUIRE_PEER(backend != QLatin1String("postgresql") || pg_,                                        \
                       QStringLiteral("PostgreSQL: ") + pgError_)

private Q_SLOTS:
    // Starts PostgreSQL only once for the whole run. A failure only warns, so the SQLite rows and
    // the tests that do not use PostgreSQL still run.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        auto pg = std::make_unique<PostgresFixture>();
        pgError_ = pg->start();
        if (pgError_.isEmpty())
            pg_ = std::move(pg);
        else
            qWarning("PostgreSQL cannot be started: %s", qPrintable(pgError_));
    }

    void migrationsApplyOnce_data()
    {
        backends();
    }
    void migrationsApplyOnce()
    {
        QFETCH(QString, backend);
        REQUIRE_BACKEND(backend);
        const DatabaseConfig c = freshConfig(backend);
        {
            // The inner scope destroys the first Storage before the same database is opened again.
            Storage s(c);
            QCOMPARE(s.open(), QString());
            QCOMPARE(s.database().schemaVersion(), migrations().back().version);
            DepartmentRow d;
            d.name = QStringLiteral("总公司");
            QVERIFY(s.accounts().addDepartment(d));
        }
        // Opening again applies nothing twice and keeps the data.
        Storage again(c);
        QCOMPARE(again.open(), QString());
        QCOMPARE(again.database().schemaVersion(), migrations().back().version);
        QSqlQuery q = again.database().query();
        // There is one row in schema_migrations per step. A reopen that recorded a step again
        // would make the count exceed the number of migrations.
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM schema_migrations")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), int(migrations().size()));
        QList<DepartmentRow> departments;
        QVERIFY(again.accounts().departments(&departments));
        QCOMPARE(departments.size(), 1);
        QCOMPARE(departments[0].name, QStringLiteral("总公司"));
    }

    // A database that has a later schema step but not an earlier one (a
    // step added beside the others) gets the missing one when it is next
    // opened; a step that fails is not recorded and opening says so.
    void migrationsFillAGap_data()
    {
        backends();
    }
    void migrationsFillAGap()
    {
        QFETCH(QString, backend);
        REQUIRE_BACKEND(backend);
        const DatabaseConfig c = freshConfig(backend);
        const auto recorded = [](Storage &s) {
            QList<int> out;
            QSqlQuery q = s.database().query();
            if (q.exec(QStringLiteral("SELECT version FROM schema_migrations ORDER BY version")))
                while (q.next())
                    out << q.value(0).toInt();
            return out;
        };
        QList<int> all;
        for (const Migration &m : migrations())
            all << m.version;
        // The test needs step 2 to be the second step, with at least one step after it, so that
        // removing step 2 leaves a gap below a recorded later step.
        QVERIFY(all.size() >= 3 && all[1] == 2);
        QList<int> withoutTwo = all;
        withoutTwo.removeAll(2);

        // Step 2 made the plan tables.
        {
            Storage s(c);
            QCOMPARE(s.open(), QString());
            QSqlQuery q = s.database().query();
            // Drops the tables that step 2 creates, so that running it again on the next open can
            // succeed.
            QVERIFY(q.exec(QStringLiteral("DROP TABLE long_texts")));
            QVERIFY(q.exec(QStringLiteral("DROP TABLE plans")));
            QVERIFY(q.exec(QStringLiteral("DELETE FROM schema_migrations WHERE version = 2")));
            QCOMPARE(recorded(s), withoutTwo);
        }
        {
            Storage s(c);
            QCOMPARE(s.open(), QString());
            // On reopening, only the missing step 2 runs, and every version is recorded again.
            QCOMPARE(recorded(s), all);
            PlanRow row;
            row.plan.Title = QStringLiteral("补上的表");
            // A plan can be stored, which shows that step 2 really rebuilt its table.
            QVERIFY(s.plans().add(row));
            // Its record lost, its tables still there: the step cannot run again.
            QSqlQuery q = s.database().query();
            QVERIFY(q.exec(QStringLiteral("DELETE FROM schema_migrations WHERE version = 2")));
        }
        Storage s(c);
        // This time step 2 fails because its tables already exist. Opening reports which step
        // failed, and the step stays unrecorded.
        QVERIFY(s.open().contains(QLatin1String("schema step 2")));
        QCOMPARE(recorded(s), withoutTwo);
        QSqlQuery q = s.database().query();
        // The failed step leaves the plan written in the earlier session in place.
        QVERIFY(q.exec(QStringLiteral("SELECT title FROM plans")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("补上的表"));
    }

    void accountsRoundTrip_data()
    {
        backends();
    }
    void accountsRoundTrip()
    {
        QFETCH(QString, backend);
        REQUIRE_BACKEND(backend);
        Storage s(freshConfig(backend));
        QCOMPARE(s.open(), QString());
        AccountStore &a = s.accounts();

        const auto top = a.addDepartment({0, 0, QStringLiteral("总公司"), 0});
        const auto sub = a.addDepartment({0, *top, QStringLiteral("技术部"), 1});
        QVERIFY(top && sub && *sub != *top);

        AccountRow row;
        row.branchId = *sub;
        row.loginName = QStringLiteral("li");
        // The last argument is the iteration count; it appears in the stored hash, as
        // passwordHashes shows.
        row.passwordHash = password::hash(QStringLiteral("pw"), 1000);
        row.name = QStringLiteral("李四");
        row.toolTips = QStringLiteral("工程师");
        row.levelId = 2;
        row.sendId = 3;
        row.boardId = 1;
        row.outDept = 1;
        row.modify = 2;
        const auto id = a.addAccount(row);
        QVERIFY(id);
        // Account names are unique.
        QVERIFY(!a.addAccount(row));

        auto back = a.accountByLogin(QStringLiteral("li"));
        QVERIFY(back);
        QCOMPARE(back->id, *id);
        QCOMPARE(back->name, QStringLiteral("李四"));
        QCOMPARE(back->toolTips, QStringLiteral("工程师"));
        // The mobile field was never set, so it reads back as an empty string.
        QCOMPARE(back->mobile, QString());
        QCOMPARE(back->levelId, 2);
        QCOMPARE(back->sendId, 3);
        QCOMPARE(back->outDept, 1);
        QCOMPARE(back->modify, 2);
        QVERIFY(!back->deleted);
        QVERIFY(password::verify(QStringLiteral("pw"), back->passwordHash));

        // An empty password keeps the stored hash. Likewise, an empty name on the next change
        // keeps the stored name.
        QVERIFY(a.changeNameAndPassword(*id, QStringLiteral("李小四"), QString()));
        back = a.account(*id);
        QCOMPARE(back->name, QStringLiteral("李小四"));
        QVERIFY(password::verify(QStringLiteral("pw"), back->passwordHash));
        QVERIFY(a.changeNameAndPassword(*id, QString(), password::hash(QStringLiteral("new"), 1000)));
        back = a.account(*id);
        QCOMPARE(back->name, QStringLiteral("李小四"));
        QVERIFY(password::verify(QStringLiteral("new"), back->passwordHash));

        back->deleted = true;
        QVERIFY(a.updateAccount(*back));
        QVERIFY(a.account(*id)->deleted);
        AccountRow missing = *back;
        missing.id = 99999;
        // Updating an id that matches no account reports failure.
        QVERIFY(!a.updateAccount(missing));

        const qint64 v = a.directoryVersion();
        QVERIFY(v >= 0);
        QVERIFY(a.bumpDirectoryVersion());
        QCOMPARE(a.directoryVersion(), v + 1);
    }

    void failedTransactionLeavesNothing_data()
    {
        backends();
    }
    void failedTransactionLeavesNothing()
    {
        QFETCH(QString, backend);
        REQUIRE_BACKEND(backend);
        Storage s(freshConfig(backend));
        QCOMPARE(s.open(), QString());
        // The inner transaction returns false, and the outer one returns the inner result. The
        // department added by the outer step is therefore rolled back along with it.
        const bool ok = s.database().transaction([&] {
            s.accounts().addDepartment({0, 0, QStringLiteral("A"), 0});
            return s.database().transaction([] { return false; }); // an inner step fails
        });
        QVERIFY(!ok);
        QList<DepartmentRow> departments;
        QVERIFY(s.accounts().departments(&departments));
        QVERIFY(departments.isEmpty());
    }

    void logCopiedBackBesideCommits()
    {
        // Commits only append to the write-ahead log; the copy into the
        // database file happens on the checkpoint thread, long before
        // SQLite's own limit (about 4 MB of log) would have started one.
        DatabaseConfig c = freshConfig(QStringLiteral("sqlite"));
        Storage s(c);
        QCOMPARE(s.open(), QString());
        QVERIFY(s.database().checkpointer());
        const auto fileSize = [&] { return QFileInfo(c.path).size(); };
        const qint64 before = fileSize();
        // Each of the 400 departments has a name of 200 or more characters and is committed in its
        // own transaction. Together they give well over 64 KB of rows, so the database file can
        // grow past that only if the log has been copied into it.
        const QString longName(200, QLatin1Char('x'));
        for (int i = 0; i < 400; ++i) {
            QVERIFY(s.database().transaction([&] {
                return s.accounts().addDepartment({0, 0, longName + QString::number(i), i}).has_value();
            }));
        }
        // Commits change only the write-ahead log, so the main file grows only when a checkpoint
        // copies pages back.
        QTRY_VERIFY_WITH_TIMEOUT(fileSize() > before + 64 * 1024, 10000);
        QVERIFY(s.database().checkpointer()->runs() > 0);

        // Without it (as for a second process reading the file), SQLite keeps
        // its own behaviour.
        DatabaseConfig plain = c;
        // With the background checkpoint turned off, no checkpointer is created. The reader still
        // sees all 400 committed rows through SQLite.
        plain.backgroundCheckpoint = false;
        Storage reader(plain);
        QCOMPARE(reader.open(), QString());
        QVERIFY(!reader.database().checkpointer());
        QList<DepartmentRow> departments;
        QVERIFY(reader.accounts().departments(&departments));
        QCOMPARE(departments.size(), 400);
    }

    // The whole server on the backend: demo, login, a stored change.
    void serverRunsOnBackend_data()
    {
        backends();
    }
    void serverRunsOnBackend()
    {
        QFETCH(QString, backend);
        REQUIRE_BACKEND(backend);
        ServerFixture f;
        f.config.database = freshConfig(backend);
        QVERIFY(f.start());
        TestClient c;
        QVERIFY(c.connectTo(f.port()));
        const auto login = c.login(QStringLiteral("wuxia"), DemoPassword);
        QVERIFY(login.complete);
        // The demo data created at server start gives this login twelve employees on either
        // backend.
        QCOMPARE(login.employees.size(), 12);
        TCBChangeNameAndPassword change;
        change.ID = login.me->ID;
        change.Name = QStringLiteral("吴小霞");
        // The password is left empty, so only the name changes.
        c.send(skChangeNameAndPassword, change);
        QVERIFY(c.waitFor(skNameAndPasswordChanged));
        // The new name is read back from storage, not from the server's directory.
        QCOMPARE(f.storage->accounts().account(login.me->ID)->name, QStringLiteral("吴小霞"));
    }

    void passwordHashes()
    {
        const QString h1 = password::hash(QStringLiteral("秘密pw"), 1000);
        const QString h2 = password::hash(QStringLiteral("秘密pw"), 1000);
        // The stored form begins with the algorithm name and the iteration count.
        QVERIFY(h1.startsWith(QLatin1String("pbkdf2-sha256$1000$")));
        QVERIFY2(h1 != h2, "each hash has its own salt");
        QVERIFY(!h1.contains(QStringLiteral("秘密pw")));
        QVERIFY(password::verify(QStringLiteral("秘密pw"), h1));
        QVERIFY(password::verify(QStringLiteral("秘密pw"), h2));
        QVERIFY(!password::verify(QStringLiteral("秘密PW"), h1));
        QVERIFY(!password::verify(QString(), h1));
        // Malformed stored values never verify.
        for (const QString &bad : {QString(), QStringLiteral("秘密pw"), QStringLiteral("pbkdf2-sha256$x$a$b"),
                                   QStringLiteral("md5$1000$abc$def"), h1.left(h1.size() - 4)})
            QVERIFY2(!password::verify(QStringLiteral("秘密pw"), bad), qPrintable(bad));
        // The iteration count travels with the hash.
        QVERIFY(password::verify(QStringLiteral("x"), password::hash(QStringLiteral("x"), 2000)));
        // A hash stored by another implementation (Python's hashlib) still
        // verifies: what is on disk does not depend on the library.
        const QString stored = QStringLiteral("pbkdf2-sha256$1000$AQIDBAUGBwgJCgsMDQ4PEA==$"
                                              "fP9JTmE/BpH7jRYZpX6Vqz2MJDUFD5EjywU1eytXbL0=");
        QVERIFY(password::verify(QStringLiteral("秘密pw"), stored));
        QVERIFY(!password::verify(QStringLiteral("秘密pW"), stored));
        const QString generated = password::generate();
        // generate() returns ten characters, and two calls in a row give different values.
        QCOMPARE(generated.size(), 10);
        QVERIFY(generated != password::generate());
    }

    void configurationFile()
    {
        const QString file = dir_.filePath(QStringLiteral("tavik-server.ini"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[server]\n"
                  "; comment\n"
                  "listen = 127.0.0.7:9100\n"
                  "login_timeout_ms = 300\n"
                  "is_only_up = true\n"
                  "[database]\n"
                  "driver = postgresql\n"
                  "host = 127.0.0.1\n"
                  "name = office\n"
                  "[ftp]\n"
                  "host = 127.0.0.9\n"
                  "user = files\n"
                  "[calendar]\n"
                  "weekend = 6, 7\n"
                  "holidays = 2025-10-01, 2025-10-02\n");
        out.close();
        ServerConfig c;
        QCOMPARE(c.load(file), QString());
        QCOMPARE(c.listenAddress, QHostAddress(QStringLiteral("127.0.0.7")));
        QCOMPARE(c.listenPort, 9100);
        QCOMPARE(c.loginTimeoutMs, 300);
        // The idle timeout is absent from the file, so it keeps its default of 200000 ms.
        QCOMPARE(c.idleTimeoutMs, 200'000);
        QVERIFY(c.isOnlyUp);
        // The driver name from the file is stored as the Qt SQL driver name, QPSQL.
        QCOMPARE(c.database.driver, QStringLiteral("QPSQL"));
        QCOMPARE(c.database.name, QStringLiteral("office"));
        QVERIFY(c.ftp.enabled());
        QCOMPARE(c.ftp.user, QStringLiteral("files"));
        // The weekend list is parsed despite the spaces after the commas.
        QCOMPARE(c.weekendDays, (QList<int>{6, 7}));
        QCOMPARE(c.holidays.size(), 2);

        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("[server]\nlogin_timeout_ms = soon\n");
        out.close();
        ServerConfig bad;
        // A value that is not a number makes load return an error. The login timeout then keeps
        // its default of 10000 ms.
        QVERIFY(!bad.load(file).isEmpty());
        QCOMPARE(bad.loginTimeoutMs, 10'000);
        // An address with no port is refused, and so is port 70000, which is above 65535. A
        // bracketed IPv6 address with a port is accepted.
        QVERIFY(!bad.setListen(QStringLiteral("localhost")).isEmpty());
        QVERIFY(!bad.setListen(QStringLiteral("127.0.0.1:70000")).isEmpty());
        QCOMPARE(bad.setListen(QStringLiteral("[::1]:8000")), QString());
        QCOMPARE(bad.listenAddress, QHostAddress(QStringLiteral("::1")));
    }
};

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
