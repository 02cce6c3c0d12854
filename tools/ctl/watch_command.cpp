// watch: every status datagram that reaches port 5002 (or --listen), one
// line each, until --count, --seconds, SIGINT or SIGTERM.
#include "commands.h"

#include "exit_codes.h"
#include "ipv4_text.h"
#include "number_text.h"
#include "output.h"
#include "status_printer.h"
#include "termination.h"
#include "udp_endpoint.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace zuvezuz::ctl {

using namespace zuvezuz::tools;

const char* const kWatchHelp
    = "Usage: zuvezuzctl watch [options]\n"
      "Prints one line for every datagram received on UDP port 5002, from any sender.\n"
      "\n"
      "  -l, --listen ADDR:PORT  listen there instead (ADDR 0.0.0.0: every address)\n"
      "      --from HOST         only datagrams sent from HOST's address\n"
      "  -n, --count N           stop after N datagrams\n"
      "  -s, --seconds S         stop after S seconds\n"
      "  -f, --format FORMAT     log (default): the window's datagram log line;\n"
      "                          json: one JSON object per line (JSON Lines);\n"
      "                          csv: a header row, then one row per datagram\n"
      "  -h, --help              this text\n"
      "A datagram longer than 80 bytes is a line too: \"Buffer too small for data\" in\n"
      "log, \"over_long\":true in json, over_long 1 in csv. At the end (count, time,\n"
      "SIGINT or SIGTERM) the received and kernel-dropped counts go to standard error.\n";

int runWatch(Arguments& arguments)
{
    Endpoint local { 0, kStatusPort };
    if (const auto listen = arguments.value("listen", 'l'))
        local = listenEndpoint(*listen);
    std::optional<std::uint32_t> from;
    // Only kept as text for now: the host is looked up after expectEnd, so a usage error is
    // reported without waiting for a name lookup.
    const std::optional<std::string> fromText = arguments.value("from");
    std::optional<std::int64_t> count;
    if (const auto text = arguments.value("count", 'n'))
        count = intInRange("count", *text, 1, 2147483647);
    std::optional<double> seconds;
    if (const auto text = arguments.value("seconds", 's'))
        seconds = positiveSeconds("seconds", *text);
    const StatusFormat format = statusFormatOf(arguments.value("format", 'f'));
    arguments.expectEnd();
    if (fromText)
        from = resolveHost(*fromText);

    // Opened before the deadline is worked out, so --seconds counts from the moment the port is
    // listening.
    UdpEndpoint endpoint = UdpEndpoint::listeningOn(local);
    TerminationSignal termination;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (seconds)
        deadline = std::chrono::steady_clock::now()
            + std::chrono::microseconds(std::llround(*seconds * 1e6));

    Output output;
    StatusPrinter printer(output, format);
    // Unlike in send, the header comes before the wait, so CSV output has its header row even when
    // no datagram arrives.
    printer.begin();
    std::int64_t received = 0;
    std::string fromIp;
    bool done = false;
    while (!done) {
        // Without a deadline the wait has no limit, and only a datagram or a signal ends it.
        int timeoutMs = -1;
        if (deadline) {
            // Worked out anew each round, since every batch uses up some of the time. Rounded up,
            // so 0.3 ms left waits 1 ms instead of ending early with 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            timeoutMs = int(std::max<std::int64_t>(0, left.count()));
        }
        const UdpEndpoint::Wait wait = endpoint.receive(timeoutMs, termination);
        // A time-out and a signal are both a normal end here: the totals are still printed and the
        // exit code is kExitOk, whereas send treats them as failures.
        if (wait != UdpEndpoint::Wait::Datagrams)
            break;
        const DatagramBatch& batch = endpoint.batch();
        // Checking done here stops in the middle of a batch: with --count 3 and five datagrams in
        // the batch, three are printed and the other two are neither printed nor counted.
        for (int i = 0; i < batch.count() && !done; ++i) {
            const std::uint32_t sender = batch.senderAddress(i);
            // Skipped datagrams count neither towards --count nor in the total printed at the end.
            if (from && sender != *from)
                continue;
            fromIp = formatIPv4(sender);
            const std::span<const char> data = batch.data(i);
            printer.print({ batch.receivedAtUs(i), fromIp, batch.senderPort(i),
                { reinterpret_cast<const std::uint8_t*>(data.data()), data.size() } });
            // The increment runs only when count is set, because && stops early; the lines below
            // do it otherwise, so each printed datagram counts once. With --count 2 the first
            // gives 1 >= 2, false, and the second 2 >= 2, true.
            done = count && ++received >= *count;
            if (!count)
                ++received;
        }
        // Lines wait in the buffer only while more datagrams are queued.
        if (batch.count() < batch.capacity())
            output.flush();
        // Needed besides the time-out: under steady traffic receive can go on returning datagrams
        // and not report that the time is up.
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            done = true;
    }
    // Needed after a full batch, whose lines may still be in the buffer. A failed write throws
    // here, before the totals are printed.
    output.flush();
    const std::optional<std::uint64_t> drops = endpoint.kernelDrops();
    std::fprintf(stderr, "zuvezuzctl: received %lld datagrams, kernel dropped %s\n",
        static_cast<long long>(received),
        drops ? intToText(static_cast<std::int64_t>(*drops)).c_str() : "unknown");
    return kExitOk;
}

} // namespace zuvezuz::ctl
