#pragma once
// Home Assistant's MQTT discovery for one board: a device with the ADC volts,
// the four input bytes and a connectivity sensor, every entity available only
// while both the bridge and the board are online. Plain code.

#include <string>
#include <vector>

namespace zuvezuz::bridge {

struct DiscoveryMessage {
    std::string topic;
    std::string payload; // JSON
};

// The board's discovery messages (retained configs) under `discoveryPrefix`,
// for the bridge's topics under `topicPrefix`.
[[nodiscard]] std::vector<DiscoveryMessage> discoveryMessages(
    const std::string& discoveryPrefix, const std::string& topicPrefix, const std::string& board);

// The board name as a discovery object id: letters, digits and '-' stay, any
// other byte becomes _XX (its hexadecimal value), so that two names never
// share an id.
[[nodiscard]] std::string discoveryId(const std::string& board);

} // namespace zuvezuz::bridge
