// send: one command datagram, built as the window builds it, and with
// --wait the board's answer printed as watch prints it.
#include "commands.h"

#include "command_datagram.h"
#include "exit_codes.h"
#include "ipv4_text.h"
#include "number_text.h"
#include "output.h"
#include "status_printer.h"
#include "termination.h"
#include "udp_endpoint.h"

#include <unistd.h>

#include <chrono>
#include <cmath>

namespace zuvezuz::ctl {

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

    // The window's up-down limits: four outputs and the PWM 0..255, the
    // control byte 0..100.
    constexpr int kMaxByte = 255;
    constexpr int kMaxControl = 100;
    constexpr int kMaxBoardPort = 8000;

    int waitForAnswer(
        UdpEndpoint& endpoint, const Endpoint& board, double seconds, StatusFormat format)
    {
        const int signalFd = terminationSignalFd();
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::microseconds(std::llround(seconds * 1e6));
        Output output;
        StatusPrinter printer(output, format);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const UdpEndpoint::Wait wait
                = endpoint.receive(int(std::max<std::int64_t>(0, left.count())), signalFd);
            if (wait == UdpEndpoint::Wait::Signalled) {
                ::close(signalFd);
                throw Failure(
                    kExitNoAnswer, "interrupted before " + formatIPv4(board.address) + " answered");
            }
            if (wait == UdpEndpoint::Wait::TimedOut) {
                ::close(signalFd);
                throw Failure(kExitNoAnswer, "no answer from " + formatIPv4(board.address));
            }
            const DatagramBatch& batch = endpoint.batch();
            const std::int64_t now = wallClockUs();
            for (int i = 0; i < batch.count(); ++i) {
                // Only the board addressed answers this command.
                if (batch.senderAddress(i) != board.address)
                    continue;
                const std::span<const char> data = batch.data(i);
                const std::string from = formatIPv4(batch.senderAddress(i));
                printer.begin();
                printer.print({ now, from, batch.senderPort(i),
                    { reinterpret_cast<const std::uint8_t*>(data.data()), data.size() } });
                output.flush();
                ::close(signalFd);
                return kExitOk;
            }
        }
    }

} // namespace

int runSend(Arguments& arguments)
{
    CommandPositions positions;
    if (const auto outputs = arguments.value("outputs", 'o')) {
        const auto bytes = byteList("outputs", *outputs, 4, ',');
        for (std::size_t i = 0; i < 4; ++i)
            positions.outputs[i] = bytes[i];
    }
    if (const auto pwm = arguments.value("pwm", 'p'))
        positions.pwm = intInRange("pwm", *pwm, 0, kMaxByte);
    if (const auto control = arguments.value("control", 'c'))
        positions.control = intInRange("control", *control, 0, kMaxControl);
    std::optional<double> waitSeconds;
    if (const auto wait = arguments.value("wait", 'w'))
        waitSeconds = positiveSeconds("wait", *wait);
    const StatusFormat format = statusFormatOf(arguments.value("format", 'f'));
    const std::optional<std::string> target = arguments.positional();
    arguments.expectEnd();
    if (!target)
        usageError("send needs HOST[:PORT]");

    // Everything is checked before the first byte leaves.
    const Endpoint board = parseHostPort(*target, kBoardPort, kMaxBoardPort, "HOST:PORT");
    UdpEndpoint endpoint = UdpEndpoint::forBoard(waitSeconds.has_value());
    const CommandDatagram datagram = encodeCommandDatagram(positions);
    endpoint.send(board, datagram);
    if (!waitSeconds)
        return kExitOk;
    return waitForAnswer(endpoint, board, *waitSeconds, format);
}

} // namespace zuvezuz::ctl
