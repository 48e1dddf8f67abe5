/*
 * Command-line entry for the application server. runAppServer parses the options and picks a
 * command from the first positional argument: none serves, queue-add writes one print-queue row
 * straight into the database, and fault sends Admin.SetFault to a running server. The option
 * helpers check whole numbers and hours and throw Exception, which runAppServer turns into a
 * message on stderr and exit code 1. serve turns the limit options into ServiceOptions and
 * ServerLimits, each falling back to the structure's own default, before it starts the host and
 * the event loop.
 */
#include "appserver/AppServerCli.h"

#include "appserver/AppDatabase.h"
#include "appserver/DemoData.h"
#include "appserver/PrintQueue.h"
#include "appserver/ServerHost.h"
#include "appserver/rpc/RpcServer.h"
#include "platform/core/Exception.h"
#include "platform/dbx/SqlConnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <cstdio>

namespace brenvik::appserver {

namespace {

const char* const kDescription =
    "The reference application server for Brenvik: answers the agent's server methods and providers\n"
    "over the Brenvik protocol, with its data in an SQLite file.\n"
    "\n"
    "  brenvik-appserver --db FILE --port N [--listen ADDRESS] [--demo] [limits, see below]\n"
    "      serve; a missing FILE is created; --demo fills an empty database with the demo\n"
    "      (company 1, business group 1, user demo / password demo, queue form 100,\n"
    "      print forms 1 invoice and 2 delivery note for documents 1 and 2)\n"
    "  brenvik-appserver --db FILE queue-add --form ID --bg ID --printer N [--quantity N]\n"
    "      [--doc-id ID] [--doc-no TEXT] [--doc-type TEXT]\n"
    "      add a row to the print queue (works while the server runs)\n"
    "  brenvik-appserver [--host HOST] --port N fault NAME [VALUE]\n"
    "      switch a fault of a running server started with --faults (from this computer only):\n"
    "      refuse-logins CODE, accept-logins, fail-checks N (-1: until cleared),\n"
    "      drop-connections, refuse-connections MS, delay MS, corrupt N, truncate N,\n"
    "      oversize N, clear";

// Prints the message on stderr with the program's prefix and returns 1, so callers can return it
// as the exit code.
int fail(const QString& message) {
    std::fprintf(stderr, "brenvik-appserver: %s\n", qUtf8Printable(message));
    return 1;
}

// An absent option returns the fallback untouched. A present one must parse as an int, so
// "--quantity 2x" throws.
int intOption(const QCommandLineParser& p, const QString& name, int fallback) {
    if (!p.isSet(name))
        return fallback;
    bool ok = false;
    const int value = p.value(name).toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("--%1 needs a whole number, not \"%2\"").arg(name, p.value(name)));
    return value;
}

// The fallback is checked too, so a non-positive default would fail even when the option is
// absent; "--max-logins 0" throws.
int positiveOption(const QCommandLineParser& p, const QString& name, int fallback) {
    const int value = intOption(p, name, fallback);
    if (value <= 0)
        throw Exception(QStringLiteral("--%1 must be above 0").arg(name));
    return value;
}

// Hours, a fraction allowed (tests wait seconds, not a week); at least one second.
double positiveHours(const QCommandLineParser& p, const QString& name, double fallback) {
    if (!p.isSet(name))
        return fallback;
    bool ok = false;
    const double hours = p.value(name).toDouble(&ok);
    // Written as !(hours * 3600 >= 1) so that NaN, for which every comparison is false, is refused
    // too. 0.0002 hours (0.72 s) is refused and 0.001 hours (3.6 s) is accepted; more than a
    // million hours is refused.
    if (!ok || !(hours * 3600 >= 1) || hours > 1e6)
        throw Exception(QStringLiteral("--%1 needs a number of hours of at least one second, not \"%2\"")
                            .arg(name, p.value(name)));
    return hours;
}

// The 0 passed to intOption is never used, since the option is known to be set.
int requiredInt(const QCommandLineParser& p, const QString& name) {
    if (!p.isSet(name))
        throw Exception(QStringLiteral("--%1 is required").arg(name));
    return intOption(p, name, 0);
}

QString requiredDb(const QCommandLineParser& p) {
    if (!p.isSet(QStringLiteral("db")))
        throw Exception(QStringLiteral("--db FILE is required"));
    // A link the administrator names is followed here, once: no database is ever opened through one.
    const QFileInfo db(p.value(QStringLiteral("db")));
    // Only an existing link is resolved to its target; a dangling link or any other path is passed
    // on as written.
    return db.isSymLink() && db.exists() ? db.canonicalFilePath() : db.filePath();
}

int serve(QCoreApplication& app, const QCommandLineParser& p) {
    const QString path = requiredDb(p);
    const int port = requiredInt(p, QStringLiteral("port"));
    // Port 0 is allowed: the listener picks a free port, and the printed line reports
    // server.serverPort(), the port actually bound.
    if (port < 0 || port > 65535)
        throw Exception(QStringLiteral("--port must be between 0 and 65535"));
    // Only this computer unless the administrator names an address to serve others on.
    QHostAddress address = QHostAddress::LocalHost;
    // An address that does not parse is an error rather than a silent fallback to the local host.
    if (p.isSet(QStringLiteral("listen")) && !address.setAddress(p.value(QStringLiteral("listen"))))
        throw Exception(QStringLiteral("--listen needs an IP address"));

    ServiceOptions options;
    options.faultSwitches = p.isSet(QStringLiteral("faults"));
    options.providers.perClient =
        positiveOption(p, QStringLiteral("max-providers"), options.providers.perClient);
    options.providers.inAll =
        positiveOption(p, QStringLiteral("max-providers-total"), options.providers.inAll);
    // The default goes in as seconds, and the result goes back to milliseconds as long long: 600
    // seconds becomes 600000 ms.
    options.providers.reclaimMs = positiveOption(p, QStringLiteral("provider-reclaim-seconds"),
                                                 int(options.providers.reclaimMs / 1000)) *
                                  1000LL;
    // Minutes become milliseconds: 480 minutes becomes 28,800,000 ms.
    options.providers.idleMs =
        positiveOption(p, QStringLiteral("provider-idle-minutes"), int(options.providers.idleMs / 60000)) *
        60000LL;
    // Hours become seconds, rounded: 0.5 hours becomes 1800 seconds. The default is divided by
    // 3600 first so that it comes back unchanged.
    options.loginExpirySeconds = qRound64(
        positiveHours(p, QStringLiteral("login-expiry-hours"), double(options.loginExpirySeconds) / 3600) *
        3600);
    options.maxLogins = positiveOption(p, QStringLiteral("max-logins"), options.maxLogins);
    rpc::ServerLimits limits;
    limits.maxConnections = positiveOption(p, QStringLiteral("max-connections"), limits.maxConnections);
    limits.maxClientConnections =
        positiveOption(p, QStringLiteral("max-client-connections"), limits.maxClientConnections);
    // KiB become bytes through 1024LL, so large values do not overflow int: 4096 KiB becomes
    // 4,194,304 bytes. The two limits below work the same way.
    limits.maxUnsentBytes =
        positiveOption(p, QStringLiteral("max-unsent-kib"), int(limits.maxUnsentBytes / 1024)) * 1024LL;
    limits.maxUnsentTotalBytes =
        positiveOption(p, QStringLiteral("max-unsent-total-kib"), int(limits.maxUnsentTotalBytes / 1024)) *
        1024LL;
    limits.maxReceivingBytes =
        positiveOption(p, QStringLiteral("max-receiving-kib"), int(limits.maxReceivingBytes / 1024)) * 1024LL;
    // Taken as milliseconds as given, with no conversion.
    limits.loginIdleMs = positiveOption(p, QStringLiteral("login-idle-ms"), limits.loginIdleMs);

    rpc::RpcServer server;
    server.setLimits(limits);
    auto* host = new ServerHost(server, path, options);
    // The demo is written before listen, so no client can connect before it is in place. When
    // fillDemoData returns false, the printed line says the demo was not written.
    if (p.isSet(QStringLiteral("demo"))) {
        if (fillDemoData(host->service().mainDatabase()))
            std::printf("Demo data written to %s\n", qUtf8Printable(path));
        else
            std::printf("%s already has data; the demo was not written\n", qUtf8Printable(path));
    }
    // The port is narrowed to quint16 only after the 0..65535 check above.
    if (!server.listen(address, static_cast<quint16>(port)))
        throw Exception(QStringLiteral("Cannot listen on port %1: %2").arg(port).arg(server.errorString()));
    std::printf("brenvik-appserver serving %s at %s on port %u\n", qUtf8Printable(path),
                qUtf8Printable(address.toString()), server.serverPort());
    // Flushed because app.exec() blocks from here on; a program reading stdout through a pipe
    // would otherwise wait for the port line.
    std::fflush(stdout);
    return app.exec();
}

int queueAdd(const QCommandLineParser& p) {
    AppDatabase db(requiredDb(p), AppDatabase::OpenMode::ExistingOnly);
    // The server, when it runs, has the database open: its "-wal" and "-shm" are its to remove.
    db.leaveWalToOthers();
    QueueRow row;
    row.printFormId = requiredInt(p, QStringLiteral("form"));
    row.businessGroupId = requiredInt(p, QStringLiteral("bg"));
    row.printerNo = requiredInt(p, QStringLiteral("printer"));
    // Copies default to 1 and the document id to 0; an unset --doc-no or --doc-type is read as an
    // empty string.
    row.quantity = intOption(p, QStringLiteral("quantity"), 1);
    row.documentId = intOption(p, QStringLiteral("doc-id"), 0);
    row.documentNo = p.value(QStringLiteral("doc-no"));
    row.documentType = p.value(QStringLiteral("doc-type"));
    // Prints the value addQueueRow returns on stdout, where a script can read it.
    std::printf("%lld\n", static_cast<long long>(addQueueRow(db, row)));
    return 0;
}

int fault(const QCommandLineParser& p, const QStringList& args) {
    // args[0] is "fault", args[1] is the fault's name, and args[2], when present, is its value;
    // otherwise the value is 0.
    if (args.size() < 2 || args.size() > 3)
        throw Exception(QStringLiteral("fault needs a NAME and maybe a VALUE"));
    bool ok = true;
    // A negative value such as -4 arrives here as a positional argument only because of the parser
    // mode that runAppServer sets.
    const int value = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok)
        throw Exception(QStringLiteral("The fault's value must be a whole number"));
    dbx::SqlConnection connection;
    // Without --host the fault goes to this computer.
    connection.setHostName(p.isSet(QStringLiteral("host")) ? p.value(QStringLiteral("host"))
                                                           : QStringLiteral("127.0.0.1"));
    connection.setPort(requiredInt(p, QStringLiteral("port")));
    // Ten-second connect and communication time-outs, so an unreachable server ends the command
    // instead of hanging it.
    connection.setConnectTimeout(10000);
    connection.setCommunicationTimeout(10000);
    connection.Open();
    auto command = connection.DBXConnection()->CreateCommand();
    // Admin.SetFault runs as a server method with two parameters: the name as a wide string, then
    // the value as a 32-bit integer.
    command->setCommandType(dbx::kServerMethodCommandType);
    command->setText(QStringLiteral("Admin.SetFault"));
    command->Prepare();
    command->parameter(0).SetWideString(args[1]);
    command->parameter(1).SetInt32(value);
    command->ExecuteUpdate();
    connection.Close();
    return 0;
}

} // namespace

int runAppServer(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brenvik-appserver"));
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromUtf8(kDescription));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("db"), QStringLiteral("The SQLite database file."), QStringLiteral("FILE")},
        {QStringLiteral("port"), QStringLiteral("The TCP port (0: any free one)."), QStringLiteral("N")},
        {QStringLiteral("listen"),
         QStringLiteral("The address to listen on (default 127.0.0.1; 0.0.0.0: all)."),
         QStringLiteral("ADDRESS")},
        {QStringLiteral("host"), QStringLiteral("The server a fault is sent to (default 127.0.0.1)."),
         QStringLiteral("HOST")},
        {QStringLiteral("demo"), QStringLiteral("Fill an empty database with the demo data.")},
        {QStringLiteral("faults"),
         QStringLiteral("Take the fault command (for tests; any program on this computer can send it).")},
        {QStringLiteral("max-providers"), QStringLiteral("Providers one client may have (default 50000)."),
         QStringLiteral("N")},
        {QStringLiteral("max-providers-total"),
         QStringLiteral("Providers of all clients together (default 100000)."), QStringLiteral("N")},
        {QStringLiteral("provider-reclaim-seconds"),
         QStringLiteral("At its provider limit, a client's providers unused this long are released (default "
                        "600)."),
         QStringLiteral("N")},
        {QStringLiteral("provider-idle-minutes"),
         QStringLiteral("A provider unused this long is dropped (default 480)."), QStringLiteral("N")},
        {QStringLiteral("login-expiry-hours"),
         QStringLiteral(
             "A client's login ends when it is unused this long (default 168; a fraction allowed)."),
         QStringLiteral("N")},
        {QStringLiteral("max-logins"),
         QStringLiteral("Logins kept at once; past it the least used one ends (default 10000)."),
         QStringLiteral("N")},
        {QStringLiteral("max-connections"), QStringLiteral("Connections served at once (default 256)."),
         QStringLiteral("N")},
        {QStringLiteral("max-client-connections"),
         QStringLiteral("Connections of one client at once (default 8)."), QStringLiteral("N")},
        {QStringLiteral("max-unsent-kib"),
         QStringLiteral("Replies waiting for one client, over all its connections, before its requests wait "
                        "(default 4096)."),
         QStringLiteral("N")},
        {QStringLiteral("max-unsent-total-kib"),
         QStringLiteral("Replies waiting for all clients before large answers are refused (default 262144)."),
         QStringLiteral("N")},
        {QStringLiteral("max-receiving-kib"),
         QStringLiteral("Messages still arriving, over all clients (default 262144)."), QStringLiteral("N")},
        {QStringLiteral("login-idle-ms"),
         QStringLiteral("A connection without a login is closed after this long idle (default 30000)."),
         QStringLiteral("MS")},
        {QStringLiteral("form"), QStringLiteral("queue-add: the print form id."), QStringLiteral("ID")},
        {QStringLiteral("quantity"), QStringLiteral("queue-add: copies (default 1)."), QStringLiteral("N")},
        {QStringLiteral("bg"), QStringLiteral("queue-add: the business group id."), QStringLiteral("ID")},
        {QStringLiteral("printer"), QStringLiteral("queue-add: the printer number."), QStringLiteral("N")},
        {QStringLiteral("doc-id"), QStringLiteral("queue-add: the document's id."), QStringLiteral("ID")},
        {QStringLiteral("doc-no"), QStringLiteral("queue-add: the document's number."),
         QStringLiteral("TEXT")},
        {QStringLiteral("doc-type"), QStringLiteral("queue-add: the document's kind."),
         QStringLiteral("TEXT")},
    });
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("queue-add or fault; none to serve."),
                            QStringLiteral("[command]"));
    // "fault refuse-logins -4": a value after the fault command is never an option, while queue-add
    // takes its options after the command.
    if (QCoreApplication::arguments().contains(QLatin1String("fault")))
        p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // QCommandLineParser::process prints the help or an unknown-option error and exits the program
    // itself.
    p.process(app);

    try {
        const QStringList args = p.positionalArguments();
        // Serving returns the event loop's exit code.
        if (args.isEmpty())
            return serve(app, p);
        // queue-add takes no further positional arguments, so "queue-add x" falls through to the
        // unknown-command message.
        if (args[0] == QLatin1String("queue-add") && args.size() == 1)
            return queueAdd(p);
        if (args[0] == QLatin1String("fault"))
            return fault(p, args);
        // All positional arguments are quoted together: "stop now" gives unknown command "stop
        // now".
        return fail(QStringLiteral("unknown command \"%1\"; see --help").arg(args.join(QLatin1Char(' '))));
    } catch (const Exception& e) {
        return fail(e.Message());
    }
}

} // namespace brenvik::appserver
