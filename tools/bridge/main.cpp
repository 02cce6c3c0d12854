// zuvezuz-bridge (also started as `zuvezuzctl bridge`): every board's status
// and commands through an MQTT broker.
#include "bridge_options.h"
#include "bridge_runner.h"
#include "exit_codes.h"
#include "termination.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace zuvezuz;

namespace {

// One line of standard error, as zuvezuzctl writes it.
int fail(int code, const std::string& message)
{
    std::string line = "zuvezuz-bridge: " + message;
    if (code == ctl::kExitUsage)
        line += std::string(line.ends_with('?') ? " " : ". ") + "Try 'zuvezuz-bridge --help'.";
    std::fprintf(stderr, "%s\n", line.c_str());
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists, so that every thread inherits the mask.
    ctl::blockTerminationSignals();
    std::vector<std::string> words(argv + 1, argv + argc);
    for (const std::string& word : words) {
        if (word == "--")
            break;
        if (word == "-h" || word == "--help") {
            std::fputs(bridge::kBridgeHelp, stdout);
            std::fputs("\n", stdout);
            std::fputs(ctl::exitCodeHelp({ ctl::kExitNoInput, ctl::kExitUnavailable,
                           ctl::kExitIoError, ctl::kExitNoPermission })
                           .c_str(),
                stdout);
            return std::fflush(stdout) == 0 ? ctl::kExitOk : ctl::kExitIoError;
        }
        if (word == "-V" || word == "--version") {
            std::printf("zuvezuz-bridge %s\n", ZUVEZUZ_VERSION);
            return std::fflush(stdout) == 0 ? ctl::kExitOk : ctl::kExitIoError;
        }
    }
    try {
        bridge::BridgeOptions options
            = bridge::readBridgeOptions(std::move(words), bridge::processEnvironment());
        const bridge::MqttLibrary library;
        bridge::BridgeRunner runner(std::move(options));
        return runner.run();
    } catch (const ctl::Failure& failure) {
        return fail(failure.code, failure.what());
    } catch (const std::exception& error) {
        return fail(ctl::kExitIoError, error.what());
    }
}
