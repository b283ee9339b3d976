// tavik-wire: dissects a raw packet stream into JSON lines and encodes JSON
// lines back into the stream, for looking at and crafting protocol traffic.
#include "wirestream.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace tavik;

namespace {

// These values are the exit statuses that the --help text promises.
enum Exit { Ok = 0, BadData = 1, BadUsage = 2 };

void printError(const QString &text)
{
    std::fprintf(stderr, "tavik-wire: %s\n", qPrintable(text));
}

// An empty path means standard input. On failure the message names the file or standard input, and
// data is left untouched.
bool readInput(const QString &path, QByteArray *data)
{
    QFile file;
    // The comma operator sets the file name before opening, so both branches yield the result of
    // open().
    const bool opened = path.isEmpty() ? file.open(stdin, QIODevice::ReadOnly)
                                       : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        printError(QStringLiteral("cannot read %1: %2")
                       .arg(path.isEmpty() ? QStringLiteral("standard input") : path, file.errorString()));
        return false;
    }
    *data = file.readAll();
    return true;
}

// A short write or a failed flush counts as failure, so a closed pipe gives a nonzero exit.
bool writeOutput(const QByteArray &data)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(data) != data.size() || !out.flush()) {
        printError(QStringLiteral("cannot write standard output"));
        return false;
    }
    return true;
}

} // namespace

// Parses the command line, then takes one of three paths. kinds writes the table and takes no
// file. decode and encode both need --from and read the whole input before converting it.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavik-wire"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Packet dissector and encoder for the Tavik protocol.\n"
                       "\n"
                       "  decode  reads a raw packet stream and prints one JSON object per line for each\n"
                       "          packet: {\"kind\":\"skSendPlan\",\"from\":\"server\", ...every field...}.\n"
                       "          Nested records are objects, text is Unicode, byte areas are hexadecimal\n"
                       "          up to their Length. A byte that is no kind of that direction is printed\n"
                       "          as {\"from\":\"server\",\"dropped\":\"28\"}. A stream that ends inside a\n"
                       "          packet prints the packets before it and fails, naming the byte offset.\n"
                       "  encode  reads such JSON lines (blank lines allowed, missing fields are zero)\n"
                       "          and writes the packets. Decoding then encoding gives the same bytes for\n"
                       "          well-formed packets (insignificant bytes are written as zero). On any\n"
                       "          error nothing is written and the message names the line.\n"
                       "  kinds   prints the table of packet kinds as Markdown.\n"
                       "\n"
                       "Exit status: 0 success, 1 bad input data, 2 bad command line or unreadable file."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("decode, encode or kinds"));
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("Input file; standard input when omitted."),
                                 QStringLiteral("[file]"));
    const QCommandLineOption fromOption(
        QStringLiteral("from"), QStringLiteral("Who wrote the stream: server or client (decode and encode)."),
        QStringLiteral("server|client"));
    parser.addOption(fromOption);
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    // kinds with a file argument falls through to the next check and is refused there as bad
    // usage.
    if (command == QLatin1String("kinds") && args.size() == 1) {
        return writeOutput(wire::kindTableMarkdown().toUtf8()) ? Ok : BadUsage;
    }
    // A third positional argument is refused as well: at most one input file is taken.
    if ((command != QLatin1String("decode") && command != QLatin1String("encode")) || args.size() > 2) {
        printError(QStringLiteral("expects decode, encode or kinds (see --help)"));
        return BadUsage;
    }
    const QString fromText = parser.value(fromOption);
    // --from has no default, so leaving it out gives an empty value, which fails here.
    if (fromText != QLatin1String("server") && fromText != QLatin1String("client")) {
        printError(QStringLiteral("%1 needs --from server or --from client").arg(command));
        return BadUsage;
    }
    // The direction selects which kinds and record layouts are used to read and write the stream.
    const Direction from =
        fromText == QLatin1String("server") ? Direction::FromServer : Direction::FromClient;

    QByteArray input;
    // An unreadable file exits with 2, as the help text says.
    if (!readInput(args.value(1), &input))
        return BadUsage;

    if (command == QLatin1String("decode")) {
        // Complete packets are shown even when the stream is cut short.
        const wire::Result r = wire::decodeStream(from, input);
        // Output is written before the error is reported, so the packets decoded before a cut-off
        // still reach standard output.
        if (!writeOutput(r.output))
            return BadData;
        if (!r.error.isEmpty()) {
            printError(r.error);
            return BadData;
        }
        return Ok;
    }
    // Nothing half-written: the packets go out only when every line is good.
    const wire::Result r = wire::encodeLines(from, input);
    // On error, encodeLines returns an empty output along with the message, so nothing is written
    // here.
    if (!r.error.isEmpty()) {
        printError(r.error);
        return BadData;
    }
    // Packets reach standard output only here, after every line has encoded.
    return writeOutput(r.output) ? Ok : BadData;
}
