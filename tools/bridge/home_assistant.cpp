/*
 * Builds one MQTT discovery message per row of a fixed sensor table, each a topic and a JSON
 * payload assembled by appending text. discoveryId turns the board's name into an id made of plain
 * characters; that id ties the config topics, the unique ids and the shared device together, while
 * the state topics carry the board's name as it is. Nothing is sent or remembered here.
 */
#include "home_assistant.h"

#include "status_formats.h"

namespace zuvezuz::bridge {

namespace {

    struct Sensor {
        const char* component; // sensor, binary_sensor
        // Ends up in both the config topic and the unique_id, so it must differ between rows. To
        // Home Assistant a changed key is a new entity.
        const char* key;
        const char* name;
        const char* stateSuffix; // topic level after the board
        // Copied into the payload without escaping, so it must already be valid JSON.
        const char* rest; // further JSON members, with a leading comma
    };

    // An over-long datagram's record has no decoded fields: its entities keep
    // the state they had.
    const Sensor kSensors[] = {
        { "sensor", "volts", "ADC volts", "status",
            R"(,"value_template":"{{ value_json.volts if value_json.volts is defined else this.state }}")"
            R"(,"unit_of_measurement":"V","device_class":"voltage","state_class":"measurement")" },
        { "sensor", "input1", "Input byte 1", "status",
            R"(,"value_template":"{{ value_json.inputs[0] if value_json.inputs is defined else this.state }}")"
            R"(,"state_class":"measurement")" },
        { "sensor", "input2", "Input byte 2", "status",
            R"(,"value_template":"{{ value_json.inputs[1] if value_json.inputs is defined else this.state }}")"
            R"(,"state_class":"measurement")" },
        { "sensor", "input3", "Input byte 3", "status",
            R"(,"value_template":"{{ value_json.inputs[2] if value_json.inputs is defined else this.state }}")"
            R"(,"state_class":"measurement")" },
        { "sensor", "input4", "Input byte 4", "status",
            R"(,"value_template":"{{ value_json.inputs[3] if value_json.inputs is defined else this.state }}")"
            R"(,"state_class":"measurement")" },
        { "binary_sensor", "online", "Online", "availability",
            R"(,"payload_on":"online","payload_off":"offline","device_class":"connectivity")" },
    };

} // namespace

// The underscore is escaped as well, so in an id it can only start an escape of exactly two
// digits, which keeps the mapping reversible: "a b" gives "a_20b" and "a_20b" gives "a_5f20b". A
// UTF-8 character becomes one escape for each of its bytes.
std::string discoveryId(const std::string& board)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (const char c : board) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-') {
            id += c;
        } else {
            id += '_';
            id += kHex[byte >> 4];
            id += kHex[byte & 0xF];
        }
    }
    return id;
}

std::vector<DiscoveryMessage> discoveryMessages(
    const std::string& discoveryPrefix, const std::string& topicPrefix, const std::string& board)
{
    const std::string node = "zuvezuz_" + discoveryId(board);
    const std::string boardTopic = topicPrefix + "/" + board + "/";
    std::vector<DiscoveryMessage> messages;
    for (const Sensor& sensor : kSensors) {
        DiscoveryMessage message;
        // With the prefix "homeassistant" and the board "b 1" the first row gives
        // homeassistant/sensor/zuvezuz_b_201/volts/config.
        message.topic
            = discoveryPrefix + "/" + sensor.component + "/" + node + "/" + sensor.key + "/config";
        std::string& out = message.payload;
        out = "{\"name\":";
        appendJsonString(out, sensor.name);
        out += ",\"unique_id\":";
        appendJsonString(out, node + "_" + sensor.key);
        out += ",\"state_topic\":";
        appendJsonString(out, boardTopic + sensor.stateSuffix);
        out += sensor.rest;
        // The connectivity sensor itself must show "offline", so it depends
        // on the bridge alone; the others on the board too.
        out += ",\"availability_mode\":\"all\",\"availability\":[{\"topic\":";
        appendJsonString(out, topicPrefix + "/bridge/state");
        out += '}';
        // The string_view makes this compare characters; two const char pointers would compare
        // addresses.
        if (std::string_view(sensor.stateSuffix) != "availability") {
            out += ",{\"topic\":";
            appendJsonString(out, boardTopic + "availability");
            out += '}';
        }
        out += "],\"device\":{\"identifiers\":[";
        // The same identifier in each message makes Home Assistant group the entities under one
        // device.
        appendJsonString(out, node);
        out += "],\"name\":";
        appendJsonString(out, board);
        out += ",\"model\":\"ORNA_ETH server\"}}";
        messages.push_back(std::move(message));
    }
    return messages;
}

} // namespace zuvezuz::bridge
