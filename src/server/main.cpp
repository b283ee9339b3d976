// tavik-server: serves clients, or runs one administration command.
#include "admin/admin.h"
#include "config.h"
#include "server.h"
#include "storage/storage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace tavik::server;

namespace {

// Socket pair that carries signals into the event loop: the handler writes one byte to end 1, and
// a QSocketNotifier on end 0 reacts to it inside the loop. Both ends stay -1 when socketpair()
// fails, and then no handler is installed.
int signalPipe[2] = {-1, -1};

// Calls only write(), which may be called from a signal handler, and touches no Qt object. The
// server's own shutdown runs later, in the notifier's slot.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// fgets stops at 255 bytes, so a longer line is cut there and the rest stays unread. trimmed()
// drops the newline and any surrounding blanks, so a line of only spaces gives an empty string. On
// end of input or a read error the result is also empty, and main then fails with "no password on
// stdin".
QString readPasswordFromStdin()
{
    char buffer[256] = {};
    if (!std::fgets(buffer, sizeof buffer, stdin))
        return {};
    return QString::fromLocal8Bit(buffer).trimmed();
}

// Returns nullopt when the option is absent. A value that is not a number still returns toInt's 0,
// but it also sets *error. Each later bad option overwrites that message, so only the last one is
// reported, and only once main checks error after parsing all options.
std::optional<qint32> intOption(const QCommandLineParser &p, const QString &name, QString *error)
{
    if (!p.isSet(name))
        return std::nullopt;
    bool ok = false;
    const int v = p.value(name).toInt(&ok);
    if (!ok)
        *error = QStringLiteral("--%1 expects a number").arg(name);
    return v;
}

// Returns exit code 1 so that callers can write return fail(...).
int fail(const QString &message)
{
    std::fprintf(stderr, "tavik-server: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before p.process(app) and before the notifier that is parented to it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavik-server"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "The Tavik central server.\n\n"
        "Serve:   tavik-server --db FILE --listen ADDR:PORT\n"
        "Demo:    tavik-server --db FILE --init-demo [--demo-password TEXT]\n"
        "Admin:   tavik-server --db FILE --add-dept --name NAME [--parent ID] [--position N]\n"
        "         tavik-server --db FILE --set-dept ID [--name NAME] [--parent ID] [--position N]\n"
        "         tavik-server --db FILE --add-user LOGIN --name NAME --dept ID [account options]\n"
        "         tavik-server --db FILE --set-user LOGIN [account options]\n"
        "         tavik-server --db FILE --set-password LOGIN [--password-stdin]\n"
        "         tavik-server --db FILE --delete-user LOGIN | --undelete-user LOGIN\n"
        "         tavik-server --db FILE --create | --list\n"
        "Passwords are never taken from the command line: --password-stdin reads one line,\n"
        "otherwise a random one is made and printed. With --config FILE the settings\n"
        "(database, listen address, FTP, calendar, timeouts) come from an INI file;\n"
        "--db and --listen override it."));
    p.addHelpOption();
    const QList<QCommandLineOption> options{
        {QStringLiteral("config"), QStringLiteral("Settings file (INI)."), QStringLiteral("FILE")},
        {QStringLiteral("db"), QStringLiteral("SQLite database file."), QStringLiteral("FILE")},
        {QStringLiteral("listen"), QStringLiteral("Address and port to serve (TCP and the UDP probe)."),
         QStringLiteral("ADDR:PORT")},
        {QStringLiteral("create"), QStringLiteral("Create or upgrade the database and stop.")},
        {QStringLiteral("init-demo"), QStringLiteral("Create the demo organisation and print its accounts.")},
        {QStringLiteral("demo-password"),
         QStringLiteral("One password for every demo account (default: random)."), QStringLiteral("TEXT")},
        {QStringLiteral("list"), QStringLiteral("Print departments and accounts.")},
        {QStringLiteral("add-dept"), QStringLiteral("Add a department.")},
        {QStringLiteral("set-dept"), QStringLiteral("Change a department."), QStringLiteral("ID")},
        {QStringLiteral("parent"), QStringLiteral("Parent department id (0: top)."), QStringLiteral("ID")},
        {QStringLiteral("position"), QStringLiteral("Sort position among siblings."), QStringLiteral("N")},
        {QStringLiteral("add-user"), QStringLiteral("Add an account."), QStringLiteral("LOGIN")},
        {QStringLiteral("set-user"), QStringLiteral("Change an account."), QStringLiteral("LOGIN")},
        {QStringLiteral("set-password"), QStringLiteral("Set an account's password."),
         QStringLiteral("LOGIN")},
        {QStringLiteral("password-stdin"), QStringLiteral("Read the password from the first line of stdin.")},
        {QStringLiteral("delete-user"), QStringLiteral("Mark an account deleted."), QStringLiteral("LOGIN")},
        {QStringLiteral("undelete-user"), QStringLiteral("Clear the deleted mark."), QStringLiteral("LOGIN")},
        {QStringLiteral("name"), QStringLiteral("Display name (department or person)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("dept"), QStringLiteral("Department id of a person."), QStringLiteral("ID")},
        {QStringLiteral("title"), QStringLiteral("Job title (ToolTips)."), QStringLiteral("TEXT")},
        {QStringLiteral("sex"), QStringLiteral("Sex, one character."), QStringLiteral("TEXT")},
        {QStringLiteral("mobile"), QStringLiteral("Mobile number."), QStringLiteral("TEXT")},
        {QStringLiteral("level"), QStringLiteral("LevelID: 0 staff, 1 issues plans, 2 department, 3 leader."),
         QStringLiteral("N")},
        {QStringLiteral("send"), QStringLiteral("SendID: >0 may send messages, 3 to everybody."),
         QStringLiteral("N")},
        {QStringLiteral("board"), QStringLiteral("BoardID: >0 may publish bulletins."), QStringLiteral("N")},
        {QStringLiteral("out-dept"), QStringLiteral("OutDept: 1 lifts the staff limits."),
         QStringLiteral("N")},
        {QStringLiteral("order"), QStringLiteral("Order in the directory."), QStringLiteral("N")},
        {QStringLiteral("modify"),
         QStringLiteral("What the user may change: 0 name and password, 1 password, 2 name, 3 nothing."),
         QStringLiteral("N")},
    };
    p.addOptions(options);
    // QCommandLineParser::process() ends the program itself on --help or on an unknown option.
    p.process(app);

    // Order matters here: the INI file is loaded first, then --db and --listen override it. --db
    // also forces the SQLite driver.
    ServerConfig config;
    if (p.isSet(QStringLiteral("config"))) {
        const QString e = config.load(p.value(QStringLiteral("config")));
        if (!e.isEmpty())
            return fail(e);
    }
    if (p.isSet(QStringLiteral("db"))) {
        config.database.driver = QStringLiteral("QSQLITE");
        config.database.path = p.value(QStringLiteral("db"));
    }
    if (p.isSet(QStringLiteral("listen"))) {
        const QString e = config.setListen(p.value(QStringLiteral("listen")));
        if (!e.isEmpty())
            return fail(e);
    }
    // Only SQLite needs a file path. Other drivers from the INI file pass this check unchanged.
    if (config.database.driver == QLatin1String("QSQLITE") && config.database.path.isEmpty())
        return fail(QStringLiteral("give a database: --db FILE or --config FILE (see --help)"));

    Storage storage(config.database);
    if (const QString e = storage.open(); !e.isEmpty())
        return fail(e);

    QTextStream out(stdout);
    QString error;
    // The fields are filled from whatever options are given, whatever the command is. --name fills
    // both the account and the department, and each command reads only the set it uses.
    admin::AccountFields account;
    if (p.isSet(QStringLiteral("name")))
        account.name = p.value(QStringLiteral("name"));
    if (p.isSet(QStringLiteral("title")))
        account.title = p.value(QStringLiteral("title"));
    if (p.isSet(QStringLiteral("sex")))
        account.sex = p.value(QStringLiteral("sex"));
    if (p.isSet(QStringLiteral("mobile")))
        account.mobile = p.value(QStringLiteral("mobile"));
    account.branchId = intOption(p, QStringLiteral("dept"), &error);
    account.levelId = intOption(p, QStringLiteral("level"), &error);
    account.sendId = intOption(p, QStringLiteral("send"), &error);
    account.boardId = intOption(p, QStringLiteral("board"), &error);
    account.outDept = intOption(p, QStringLiteral("out-dept"), &error);
    account.orderSeq = intOption(p, QStringLiteral("order"), &error);
    account.modify = intOption(p, QStringLiteral("modify"), &error);
    admin::DepartmentFields department;
    if (p.isSet(QStringLiteral("name")))
        department.name = p.value(QStringLiteral("name"));
    department.parentId = intOption(p, QStringLiteral("parent"), &error);
    department.position = intOption(p, QStringLiteral("position"), &error);
    if (!error.isEmpty())
        return fail(error);
    // Stdin is read only with --password-stdin. Without it, an empty password is passed on to the
    // admin functions.
    const QString givenPassword =
        p.isSet(QStringLiteral("password-stdin")) ? readPasswordFromStdin() : QString();
    if (p.isSet(QStringLiteral("password-stdin")) && givenPassword.isEmpty())
        return fail(QStringLiteral("no password on stdin"));
    const int iterations = config.pbkdf2Iterations;

    // Only the first matching branch runs, in this order. For example, --create --list creates the
    // database and does not list. If no command option is given, adminCommand turns false and the
    // process goes on to serve.
    bool adminCommand = true;
    if (p.isSet(QStringLiteral("create"))) {
        out << "database ready, schema version " << storage.database().schemaVersion() << "\n";
    } else if (p.isSet(QStringLiteral("init-demo"))) {
        error = admin::initDemo(storage, p.value(QStringLiteral("demo-password")), iterations, out);
    } else if (p.isSet(QStringLiteral("list"))) {
        error = admin::list(storage, out);
    } else if (p.isSet(QStringLiteral("add-dept"))) {
        error = admin::addDepartment(storage, department, out);
    } else if (p.isSet(QStringLiteral("set-dept"))) {
        bool ok = false;
        // A non-numeric id becomes the error message instead of a call.
        const int id = p.value(QStringLiteral("set-dept")).toInt(&ok);
        error = ok ? admin::changeDepartment(storage, id, department, out)
                   : QStringLiteral("--set-dept takes an id");
    } else if (p.isSet(QStringLiteral("add-user"))) {
        error = admin::addUser(storage, p.value(QStringLiteral("add-user")), account, givenPassword,
                               iterations, out);
    } else if (p.isSet(QStringLiteral("set-user"))) {
        error = admin::changeUser(storage, p.value(QStringLiteral("set-user")), account, out);
    } else if (p.isSet(QStringLiteral("set-password"))) {
        error = admin::setPassword(storage, p.value(QStringLiteral("set-password")), givenPassword,
                                   iterations, out);
    } else if (p.isSet(QStringLiteral("delete-user")) || p.isSet(QStringLiteral("undelete-user"))) {
        // When both --delete-user and --undelete-user are given, delete wins. mark sets only the
        // deleted flag, so changeUser gets no other field.
        const bool del = p.isSet(QStringLiteral("delete-user"));
        admin::AccountFields mark;
        mark.deleted = del;
        error = admin::changeUser(
            storage, p.value(del ? QStringLiteral("delete-user") : QStringLiteral("undelete-user")), mark,
            out);
    } else {
        adminCommand = false;
    }
    // Flushed before either return, so that command output is written before any error text and
    // before the process exits.
    out.flush();
    // Success exits with 0. Otherwise the message goes to stderr and the code is 1.
    if (adminCommand)
        return error.isEmpty() ? 0 : fail(error);

    Server server(config, storage);
    // A failed start exits before any signal handling is installed.
    if (const QString e = server.start(); !e.isEmpty())
        return fail(e);

    // SIGTERM and SIGINT stop the server gracefully: clients that connect
    // meanwhile are told it stopped.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        // The app owns the notifier. The slot reads the byte so that the notifier does not fire
        // again for the same signal. Each further signal calls beginShutdown() once more.
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &server, [&server] {
            char c;
            [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
            server.beginShutdown();
        });
        // Installed only after the notifier exists, so that no byte is written before something
        // reads it. If socketpair() failed, SIGTERM and SIGINT keep their default action.
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    // A send to a closed peer then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The loop quits only when the server reports stopped, not when the signal arrives. app.exec()
    // then returns.
    QObject::connect(&server, &Server::stopped, &app, &QCoreApplication::quit);

    // The port is taken from the server after start(), not from the configuration.
    out << "tavik-server listening on " << config.listenAddress.toString() << ":" << server.port() << "\n";
    out.flush();
    return app.exec();
}
