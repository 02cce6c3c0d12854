// set-eeprom: the 17-byte settings frame to the board's configuration port,
// then what the board answers until it holds VERSION or the time-out ends.
#include "commands.h"

#include "config_port.h"
#include "exit_codes.h"
#include "number_text.h"
#include "output.h"
#include "port_names.h"
#include "serial_output.h"
#include "settings_frame.h"
#include "stop_watcher.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace zuvezuz::ctl {

using namespace zuvezuz::tools;

namespace {

    // The system's own devices for COM1..COM4 are named in the text.
    const std::string& setEepromHelpText()
    {
        // Static because kSetEepromHelp keeps a pointer into this string; a plain local would
        // leave it dangling.
        static const std::string text
            = "Usage: zuvezuzctl set-eeprom DEVICE --mac AA:BB:CC:DD:EE:FF --ip A.B.C.D\n"
              "                             --udp-port N [options]\n"
              "Writes the board's network settings into its EEPROM over the serial line\n"
              "(9600 baud 8N1, DTR raised) and prints what the board answers. Ends with exit 0\n"
              "when the answer holds VERSION, with exit 1 at the time-out.\n"
              "DEVICE is a path or COM1..COM4 ("
            + serial::systemDevicePath(0) + ".." + serial::systemDevicePath(3)
            + ", or the device named by\n"
              "ZUVEZUZ_COM1..ZUVEZUZ_COM4).\n"
              "\n"
              "  -m, --mac MAC         the board's MAC address: six hexadecimal bytes\n"
              "                        (01:33:0A:D0:04:14) or, as the window shows it, six\n"
              "                        decimal bytes (\"1 51 10 208 4 20\")\n"
              "  -i, --ip A.B.C.D      the board's IP address, four decimal bytes 0..255\n"
              "  -u, --udp-port N      the board's UDP port, 0..8000 (the window's limit)\n"
              "  -t, --timeout S       seconds to wait for the answer (default 5)\n"
              "  -f, --format FORMAT   raw (default): the answer as it came; dump: as the\n"
              "                        window's hex dump\n"
              "      --dry-run         print the frame in hex and open nothing\n"
              "  -h, --help            this text\n";
        return text;
    }

} // namespace

// Filled in at start-up, not at compile time, because the text holds device paths that are put
// together at run time. An initialiser in another source file must not count on it being set.
const char* const kSetEepromHelp = setEepromHelpText().c_str();

namespace {

    constexpr int kMaxUdpPort = 8000;
    constexpr double kDefaultTimeoutSeconds = 5;

    std::string hexOf(const SettingsFrame& frame)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string text;
        for (const std::uint8_t byte : frame) {
            // Puts the space before each byte but the first, so none trails: 0x01 0x33 gives "01
            // 33" and the line break.
            if (!text.empty())
                text += ' ';
            // High half first: 0xD0 gives index 13, "D", then index 0, "0".
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
        return text + '\n';
    }

} // namespace

int runSetEeprom(Arguments& arguments)
{
    const auto mac = arguments.value("mac", 'm');
    const auto ip = arguments.value("ip", 'i');
    const auto udpPort = arguments.value("udp-port", 'u');
    double timeoutSeconds = kDefaultTimeoutSeconds;
    if (const auto text = arguments.value("timeout", 't'))
        timeoutSeconds = positiveSeconds("timeout", *text);
    const SerialFormat format = serialFormatOf(arguments.value("format", 'f'), SerialFormat::Raw);
    const bool dryRun = arguments.flag("dry-run");
    const std::optional<std::string> device = arguments.positional();
    arguments.expectEnd();
    // A dry run opens nothing and so needs no DEVICE; the three settings below are needed either
    // way, since the frame is built from them.
    if (!device && !dryRun)
        usageError("set-eeprom needs DEVICE");
    // Must come before the values are dereferenced further down. The pairs hold pointers, so the
    // texts are not copied.
    for (const auto& [given, name] :
        { std::pair { &mac, "--mac" }, { &ip, "--ip" }, { &udpPort, "--udp-port" } })
        if (!*given)
            usageError(std::string("set-eeprom needs ") + name);

    EepromSettings settings;
    const auto macBytes = macAddress("mac", *mac);
    for (std::size_t i = 0; i < 6; ++i)
        settings.mac[i] = macBytes[i];
    const auto ipBytes = byteList("ip", *ip, 4, '.');
    for (std::size_t i = 0; i < 4; ++i)
        settings.ip[i] = ipBytes[i];
    settings.port = intInRange("udp-port", *udpPort, 0, kMaxUdpPort);
    // Built before the device is opened, so a value that is refused ends the run with the board
    // untouched.
    const SettingsFrame frame = encodeSettingsFrame(settings);

    Output output;
    if (dryRun) {
        output.write(hexOf(frame));
        // On a file or pipe, write only gathers this short line; the flush sends it and reports a
        // failure, which the destructor would ignore.
        output.flush();
        return kExitOk;
    }

    std::unique_ptr<ConfigPort> port = ConfigPort::open(*device);
    // Written on the watcher's thread and read on this one, hence atomic.
    std::atomic<bool> timedOut { false };
    // Started before the write, so the time-out covers sending the frame as well. Declared after
    // port and timedOut so that it is destroyed first: its destructor joins the thread, and the
    // callback cannot run once those two are gone.
    StopWatcher watcher(std::chrono::steady_clock::now()
            + std::chrono::microseconds(std::llround(timeoutSeconds * 1e6)),
        [&](StopWatcher::Reason reason) {
            // Set before stop(), so that the reason is already there when receive returns Stopped
            // because of it.
            timedOut = reason == StopWatcher::Reason::Deadline;
            port->stop();
        });
    port->write(frame);

    // Declared after output so that it is destroyed first: when a throw ends the loop, its
    // destructor adds the dump's line break while the buffer still exists, and the output's
    // destructor then writes it.
    SerialPrinter printer(output, format);
    std::vector<std::uint8_t> block;
    for (;;) {
        switch (port->receive(block)) {
        case ConfigPort::Received::Data:
            if (printer.print(block) > 0) {
                // Only appends to the buffer, so it has to come before the flush.
                printer.finish();
                output.flush();
                return kExitOk;
            }
            break;
        case ConfigPort::Received::Vanished:
            throw Failure(kExitIoError, port->device() + ": device vanished");
        case ConfigPort::Received::Stopped:
            // The deadline and a signal both arrive here as Stopped with the same exit code;
            // timedOut only picks the message.
            throw Failure(kExitNoAnswer,
                port->device()
                    + (timedOut ? ": no answer from the board"
                                : ": interrupted before the board answered"));
        }
    }
}

} // namespace zuvezuz::ctl
