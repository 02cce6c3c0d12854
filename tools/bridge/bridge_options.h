#pragma once
// The bridge's command line, read into the settings of its parts. Every
// problem is found before the first socket is opened: a usage error (64), a
// file that is missing (66) or may not be read (77).

#include "bridge.h"
#include "mqtt_connection.h"
#include "udp_endpoint.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuvezuz::bridge {

extern const char* const kBridgeHelp;

struct BridgeOptions {
    BrokerSettings broker;
    tools::Endpoint listen { 0, tools::kStatusPort };
    std::vector<ListedBoard> boards;
    BridgeSettings bridge;
    // Said on standard error before starting (a password over plain TCP).
    std::vector<std::string> warnings;
};

// The environment, so that tests can hand in their own.
using Environment = std::function<std::optional<std::string>(const char* name)>;
[[nodiscard]] Environment processEnvironment();

// The words after the program's name (or after "bridge"). Throws tools::Failure.
[[nodiscard]] BridgeOptions readBridgeOptions(
    std::vector<std::string> words, const Environment& environment);

// "mqtt://HOST[:PORT]" or "mqtts://HOST[:PORT]" (IPv6 addresses in
// brackets) into `broker`; a usage error otherwise, also for a user name or
// password in the address, which would show in the process list.
void readBrokerAddress(const std::string& text, BrokerSettings& broker);

} // namespace zuvezuz::bridge
