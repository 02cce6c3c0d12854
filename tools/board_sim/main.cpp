// zuvezuz-board-sim: behaves as the board does on the network, so that the
// tool can be tried and tested end to end without hardware.
#include "board_fleet.h"
#include "board_state.h"
#include "serial_side.h"
#include "udp_side.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace zuvezuz::sim;

namespace {

// Returns the exit code, so that main() can report and leave in one statement.
int fail(const QString& error)
{
    std::fprintf(stderr, "zuvezuz-board-sim: %s\n", qPrintable(error));
    return 1;
}

void printSummary(const BoardFleet& fleet)
{
    // 1000 datagrams in 2.5 s print rate=400; a zero time prints rate 0 instead of dividing by it.
    const double seconds = fleet.unaskedSeconds();
    std::printf("sent=%lld seconds=%.3f rate=%.0f answered=%lld failures=%lld\n",
        static_cast<long long>(fleet.unaskedSent()), seconds,
        seconds > 0 ? static_cast<double>(fleet.unaskedSent()) / seconds : 0.0,
        static_cast<long long>(fleet.answered()), static_cast<long long>(fleet.sendFailures()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("zuvezuz-board-sim");
    QCoreApplication::setApplicationVersion(ZUVEZUZ_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Behaves as the board does: answers each 80-byte command datagram with a status datagram "
        "to the sender's address at the reply port, and can send status datagrams unasked.");
    parser.addHelpOption();
    parser.addVersionOption();
    addBoardOptions(parser);
    UdpSide::addOptions(parser);
    BoardFleet::addOptions(parser);
    SerialSide::addOptions(parser);
    // Prints and exits by itself for --help, --version and unknown options, so all options must be
    // registered before this call.
    parser.process(app);

    // One error text serves all the steps below, each of which stops the program at the first
    // failure.
    QString error;
    const auto boardSettings = boardSettingsFrom(parser, error);
    if (!boardSettings)
        return fail(error);
    const auto udpSettings = UdpSide::settingsFrom(parser, error);
    if (!udpSettings)
        return fail(error);
    const auto boards = BoardFleet::boardsFrom(parser, error);
    if (!boards)
        return fail(error);

    const auto serialSettings = SerialSide::settingsFrom(parser, error);
    if (!serialSettings)
        return fail(error);

    // The fleet takes its settings only after every option has parsed, so a bad option is reported
    // before a socket is bound.
    BoardFleet fleet(*boards, *boardSettings, *udpSettings);
    if (!fleet.start(error))
        return fail(error);
    SerialSide serial(*serialSettings);
    if (!serial.start(error))
        return fail(error);
    // Empty when no serial side was asked for. The flush lets a script reading through a pipe see
    // the path while the simulator keeps running.
    if (!serial.programSidePath().isEmpty()) {
        std::printf("serial: %s\n", qPrintable(serial.programSidePath()));
        std::fflush(stdout);
    }
    // The lambda holds the fleet by reference, which is valid because fleet outlives exec().
    // Without this signal the program runs until it is stopped from outside.
    QObject::connect(&fleet, &BoardFleet::unaskedDone, &app, [&fleet] {
        printSummary(fleet);
        QCoreApplication::quit();
    });
    return app.exec();
}
