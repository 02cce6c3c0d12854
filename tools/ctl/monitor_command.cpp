// monitor: the receive monitor on its own, printing what the board sends
// until SIGINT or SIGTERM; with --follow it outlasts a vanished device.
#include "commands.h"

#include "config_port.h"
#include "exit_codes.h"
#include "output.h"
#include "serial_output.h"
#include "stop_watcher.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace zuvezuz::ctl {

using namespace zuvezuz::tools;

const char* const kMonitorHelp
    = "Usage: zuvezuzctl monitor DEVICE [options]\n"
      "Prints what arrives on the board's serial configuration port (9600 baud 8N1,\n"
      "DTR raised) until SIGINT or SIGTERM (exit 0). DEVICE is a path or COM1..COM4.\n"
      "\n"
      "  -f, --format FORMAT  dump (default): the window's hex dump, 16 cells a line;\n"
      "                       raw: the bytes as they came\n"
      "  -F, --follow         when the device vanishes, wait for it to come back\n"
      "                       and go on (otherwise exit 74)\n"
      "  -h, --help           this text\n";

namespace {

    // How often a vanished device is looked for.
    constexpr auto kRetryInterval = std::chrono::milliseconds(100);

    // The port in use, which the stop request must reach from its thread.
    class CurrentPort {
    public:
        void set(std::unique_ptr<ConfigPort> port)
        {
            std::lock_guard guard(lock_);
            port_ = std::move(port);
            if (port_ && stopped_)
                port_->stop();
        }
        ConfigPort* get()
        {
            std::lock_guard guard(lock_);
            return port_.get();
        }
        void stop()
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
            if (port_)
                port_->stop();
        }
        bool stopped() const { return stopped_; }

    private:
        std::mutex lock_;
        std::unique_ptr<ConfigPort> port_;
        std::atomic<bool> stopped_ { false };
    };

    // Opens the device again once it is back; false when stopped first.
    bool reopen(const std::string& device, CurrentPort& current)
    {
        while (!current.stopped()) {
            try {
                current.set(ConfigPort::open(device));
                return true;
            } catch (const Failure& failure) {
                // Still gone, or not ready yet: a device that comes back may
                // be busy or unreadable for a moment.
                if (failure.code == kExitUsage)
                    throw;
            }
            std::this_thread::sleep_for(kRetryInterval);
        }
        return false;
    }

} // namespace

int runMonitor(Arguments& arguments)
{
    const SerialFormat format = serialFormatOf(arguments.value("format", 'f'), SerialFormat::Dump);
    const bool follow = arguments.flag("follow", 'F');
    const std::optional<std::string> device = arguments.positional();
    arguments.expectEnd();
    if (!device)
        usageError("monitor needs DEVICE");

    CurrentPort current;
    current.set(ConfigPort::open(*device));
    StopWatcher watcher(std::nullopt, [&](StopWatcher::Reason) { current.stop(); });

    Output output;
    SerialPrinter printer(output, format);
    std::vector<std::uint8_t> block;
    for (;;) {
        ConfigPort* port = current.get();
        switch (port->receive(block)) {
        case ConfigPort::Received::Data:
            printer.print(block);
            break;
        case ConfigPort::Received::Stopped:
            printer.finish();
            output.flush();
            return kExitOk;
        case ConfigPort::Received::Vanished: {
            const std::string name = port->device();
            current.set(nullptr);
            if (!follow)
                throw Failure(kExitIoError, name + ": device vanished");
            std::fprintf(
                stderr, "zuvezuzctl: %s: vanished, waiting for it to come back\n", name.c_str());
            if (!reopen(*device, current))
                return kExitOk;
            std::fprintf(stderr, "zuvezuzctl: %s: back\n", name.c_str());
            break;
        }
        }
    }
}

} // namespace zuvezuz::ctl
