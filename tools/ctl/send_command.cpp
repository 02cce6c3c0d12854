// send: one command datagram, built as the window builds it, and with
// --wait the board's answer printed as watch prints it.
#include "commands.h"

#include "arguments.h"
#include "board_command.h"
#include "exit_codes.h"
#include "ipv4_text.h"
#include "number_text.h"
#include "output.h"
#include "status_printer.h"
#include "termination.h"
#include "udp_endpoint.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zuvezuz::ctl {

using namespace zuvezuz::tools;

const char* const kSendHelp
    = "Usage: zuvezuzctl send HOST[:PORT] [options]\n"
      "Sends the board one 80-byte command datagram (port 8000 unless PORT is given),\n"
      "from UDP port 5002 when it is free, else from a port the system picks.\n"
      "\n"
      "  -o, --outputs A,B,C,D  the four output bytes, each 0..255 (default 0,0,0,0)\n"
      "  -p, --pwm N            the PWM value, 0..255 (default 0)\n"
      "  -c, --control N        the control byte, 0..100 (default 0)\n"
      "  -w, --wait SECONDS     wait for the board's status datagram and print it;\n"
      "                         needs UDP port 5002\n"
      "  -f, --format FORMAT    log (default), json or csv, as for watch\n"
      "  -h, --help             this text\n"
      "PORT is 1..8000, the window's limit. Values are read as the window reads them\n"
      "(decimal, or hexadecimal with 0x or $).\n";

namespace {

    // Takes the port as typed, because it refuses both text that is no number (from readTarget)
    // and a number outside the limits (from refuseOutOfRange).
    [[noreturn]] void refusePort(const std::string& text)
    {
        usageError("HOST:PORT: port '" + text + "' is out of range "
            + intToText(CommandLimits::portMin) + ".." + intToText(CommandLimits::portMax));
    }

    // The command's values as given, so that a refusal can quote them.
    struct GivenValues {
        CommandValueTexts values;
        std::string port;
    };

    // HOST or HOST:PORT; the port as a number, its range is the command's.
    void readTarget(const std::string& text, BoardCommand& command, GivenValues& given)
    {
        command.host = text;
        const std::size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            command.host = text.substr(0, colon);
            given.port = text.substr(colon + 1);
            std::int32_t port = 0;
            if (given.port.empty() || !tryTextToInt(given.port, port))
                refusePort(given.port);
            command.port = port;
        }
        // Also catches ":8000", where nothing stands before the colon.
        if (command.host.empty())
            usageError("HOST:PORT: '" + text + "' names no host");
    }

    // Receives until a datagram comes from the board's address, prints that one and returns. An
    // interrupt and a time-out both leave as a Failure with kExitNoAnswer, told apart by the
    // message.
    int waitForAnswer(
        UdpEndpoint& endpoint, const Endpoint& board, double seconds, StatusFormat format)
    {
        TerminationSignal termination;
        // Fixed once, so datagrams from other senders do not lengthen the wait, and on the steady
        // clock, so setting the system time does not move it.
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::microseconds(std::llround(seconds * 1e6));
        Output output;
        StatusPrinter printer(output, format);
        for (;;) {
            // Rounded up: with 0.4 ms left this gives 1, not 0, so the wait does not end ahead of
            // the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Once the deadline has passed the remainder is negative; it is raised to 0 because
            // watch uses a negative value for a wait without limit.
            const UdpEndpoint::Wait wait
                = endpoint.receive(int(std::max<std::int64_t>(0, left.count())), termination);
            if (wait == UdpEndpoint::Wait::Signalled)
                throw Failure(
                    kExitNoAnswer, "interrupted before " + formatIPv4(board.address) + " answered");
            if (wait == UdpEndpoint::Wait::TimedOut)
                throw Failure(kExitNoAnswer, "no answer from " + formatIPv4(board.address));
            const DatagramBatch& batch = endpoint.batch();
            for (int i = 0; i < batch.count(); ++i) {
                // Only the board addressed answers this command.
                if (batch.senderAddress(i) != board.address)
                    continue;
                // Only the address was compared, so an answer from another port of the board
                // counts too.
                const std::span<const char> data = batch.data(i);
                const std::string from = formatIPv4(batch.senderAddress(i));
                // Called only now that there is something to print, so a time-out leaves no lone
                // CSV header behind.
                printer.begin();
                printer.print({ batch.receivedAtUs(i), from, batch.senderPort(i),
                    { reinterpret_cast<const std::uint8_t*>(data.data()), data.size() } });
                // Flushed here because the destructor ignores write errors; this way a full disk
                // changes the exit code.
                output.flush();
                return kExitOk;
            }
        }
    }

    // Refuses the first value outside the window's limits, naming the option
    // it came from, with the limits the board link itself applies.
    void refuseOutOfRange(const BoardCommand& command, const GivenValues& given)
    {
        // The port goes first and apart from the rest: it came from HOST:PORT, and the message
        // below would call it an option.
        if (outOfRangeValue(command) == "port")
            refusePort(given.port);
        const std::string refusal
            = valueOutOfRangeMessage(command, given.values, [](std::string_view value) {
                  // One option carries all four outputs, so a name that starts with "output"
                  // becomes --outputs; another name, such as pwm, is used as it is and gives
                  // --pwm.
                  return "option --" + std::string(value.starts_with("output") ? "outputs" : value);
              });
        if (!refusal.empty())
            usageError(refusal);
    }

} // namespace

int runSend(Arguments& arguments)
{
    BoardCommand command;
    // The default must be set before readTarget, which replaces it only when the target names a
    // port.
    command.port = kBoardPort;
    GivenValues given;
    if (const auto outputs = arguments.value("outputs", 'o')) {
        const std::vector<std::string> parts = listItems("outputs", *outputs, 4, ',');
        for (std::size_t i = 0; i < 4; ++i) {
            given.values.outputs[i] = parts[i];
            // The whole 32-bit range is let through on purpose: 300 passes here and is refused by
            // refuseOutOfRange, which quotes the text kept in given. The same goes for pwm and
            // control.
            command.outputs[i] = intInRange("outputs", parts[i], INT32_MIN, INT32_MAX);
        }
    }
    if (const auto pwm = arguments.value("pwm", 'p')) {
        given.values.pwm = *pwm;
        command.pwm = intInRange("pwm", *pwm, INT32_MIN, INT32_MAX);
    }
    if (const auto control = arguments.value("control", 'c')) {
        given.values.control = *control;
        command.control = intInRange("control", *control, INT32_MIN, INT32_MAX);
    }
    std::optional<double> waitSeconds;
    if (const auto wait = arguments.value("wait", 'w'))
        waitSeconds = positiveSeconds("wait", *wait);
    const StatusFormat format = statusFormatOf(arguments.value("format", 'f'));
    const std::optional<std::string> target = arguments.positional();
    arguments.expectEnd();
    if (!target)
        usageError("send needs HOST[:PORT]");
    readTarget(*target, command, given);

    // Everything is checked before the first byte leaves.
    refuseOutOfRange(command, given);
    // The cast keeps the value only because refuseOutOfRange ran first; unchecked, 65537 would
    // turn into port 1. Looking up the host also waits until the values have passed.
    const Endpoint board { resolveHost(command.host), static_cast<std::uint16_t>(command.port) };
    // Opened before the send and used again for the wait, so a quick answer finds the socket
    // already there. The argument tells whether an answer is expected, which needs port 5002.
    UdpEndpoint endpoint = UdpEndpoint::forBoard(waitSeconds.has_value());
    const CommandDatagram datagram = encodeBoardCommand(command);
    endpoint.send(board, datagram);
    if (!waitSeconds)
        return kExitOk;
    return waitForAnswer(endpoint, board, *waitSeconds, format);
}

} // namespace zuvezuz::ctl
