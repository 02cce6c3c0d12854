// zuvezuz-bridge (also started as `zuvezuzctl bridge`): every board's status
// and commands through an MQTT broker.
#include "bridge_options.h"
#include "bridge_runner.h"
#include "exit_codes.h"
#include "messages.h"
#include "termination.h"

#include <string>
#include <vector>

using namespace zuvezuz;

namespace {

// One line of standard error, as zuvezuzctl writes it.
int fail(int code, const std::string& message)
{
    return tools::reportFailure(code, message, "zuvezuz-bridge");
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists, so that every thread inherits the mask.
    blockTerminationSignals();
    std::vector<std::string> words(argv + 1, argv + argc);
    for (const std::string& word : words) {
        if (word == "--")
            break;
        if (word == "-h" || word == "--help")
            return tools::printHelp(bridge::kBridgeHelp,
                tools::exitCodeHelp({ tools::kExitNoInput, tools::kExitUnavailable,
                    tools::kExitIoError, tools::kExitNoPermission }));
        if (word == "-V" || word == "--version")
            return tools::printVersion("zuvezuz-bridge", ZUVEZUZ_VERSION);
    }
    try {
        bridge::BridgeOptions options
            = bridge::readBridgeOptions(std::move(words), bridge::processEnvironment());
        const bridge::MqttLibrary library;
        bridge::BridgeRunner runner(std::move(options));
        return runner.run();
    } catch (const tools::Failure& failure) {
        return fail(failure.code, failure.what());
    } catch (const std::exception& error) {
        return fail(tools::kExitIoError, error.what());
    }
}
