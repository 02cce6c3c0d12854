/*
 * Reads the bridge's command line, login and board list into one BridgeOptions, throwing at the
 * first problem. The optional value of --ha-discovery is taken out of the words first, and the
 * general argument parser gets the rest. Order matters after that: the broker address comes before
 * the login, whose warning depends on host and TLS, and the topic prefix comes before the last
 * will's topic. Leftover words and a missing broker are reported at the end. The checks rely on
 * tools::usageError not returning, as the lines after them use the checked values.
 */
#include "bridge_options.h"

#include "arguments.h"
#include "exit_codes.h"
#include "ipv4_text.h"
#include "number_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zuvezuz::bridge {

// The defaults named in this text are set elsewhere, in the constants below and in BridgeSettings,
// so a changed default has to be changed here too.
const char* const kBridgeHelp
    = "Usage: zuvezuzctl bridge --broker URL [options]\n"
      "   or: zuvezuz-bridge --broker URL [options]\n"
      "Carries the status datagrams of every board (UDP port 5002) to an MQTT broker, and\n"
      "the commands published there to the boards, until SIGINT or SIGTERM.\n"
      "\n"
      "  -b, --broker URL          mqtt://HOST[:PORT] (port 1883) or mqtts://HOST[:PORT] (8883)\n"
      "      --ca-file FILE        certificate authorities for mqtts:// (default: the system's)\n"
      "      --password-file FILE  the broker login: the user name on the first line, the\n"
      "                            password on the second; without it ZUVEZUZ_MQTT_USERNAME\n"
      "                            and ZUVEZUZ_MQTT_PASSWORD, if set\n"
      "  -l, --listen ADDR:PORT    receive status datagrams there (default 0.0.0.0:5002)\n"
      "      --board NAME=IP[:PORT]  name the board at IP (repeatable); its commands go to\n"
      "                            UDP PORT (8000)\n"
      "      --boards FILE         a file of NAME=IP[:PORT] lines ('#' starts a comment)\n"
      "      --prefix PREFIX       the first levels of every topic (default zuvezuz)\n"
      "      --qos 0|1             QoS of the status messages (default 1)\n"
      "      --on-change           publish a status only when more than its time differs\n"
      "      --max-rate N          at most N statuses per board a second (the newest wins)\n"
      "      --offline-after S     a board is offline after S seconds without a datagram\n"
      "                            (default 10)\n"
      "      --ha-discovery [PREFIX]  announce each board to Home Assistant under PREFIX\n"
      "                            (default homeassistant)\n"
      "  -h, --help                this text\n"
      "A sender that is not listed is a board named by its address. Topics, under PREFIX:\n"
      "  bridge/state         online / offline (retained; offline is the last will)\n"
      "  BOARD/status         each status datagram as a JSON record (retained)\n"
      "  BOARD/availability   online / offline (retained)\n"
      "  BOARD/set            a JSON command: {\"outputs\":[1,2,3,4],\"pwm\":128,\"control\":5}\n"
      "  BOARD/error          why a command was not sent\n"
      "While the broker is away the bridge keeps the newest status of each board and\n"
      "connects again by itself, with pauses growing to 30 s.\n";

namespace {

    constexpr int kMqttPort = 1883;
    constexpr int kMqttsPort = 8883;
    constexpr std::size_t kMaxFileBytes = 1 << 20;

    // Only a denied access gets the permission exit code; every other error counts as missing
    // input. The caller passes errno straight after the failed open, before another call can
    // overwrite it.
    [[noreturn]] void fileProblem(const std::string& option, const std::string& path, int error)
    {
        const tools::ExitCode code
            = error == EACCES || error == EPERM ? tools::kExitNoPermission : tools::kExitNoInput;
        throw tools::Failure(
            code, "option --" + option + ": " + path + ": " + std::strerror(error));
    }

    std::string readSmallFile(const std::string& option, const std::string& path)
    {
        // Binary mode leaves line ends as they are, so callers have to cope with a carriage return
        // themselves.
        std::ifstream file(path, std::ios::binary);
        if (!file)
            fileProblem(option, path, errno);
        std::ostringstream text;
        text << file.rdbuf();
        // Exactly 1,048,576 bytes still pass; one more is refused.
        if (text.str().size() > kMaxFileBytes)
            tools::usageError("option --" + option + ": " + path + " is larger than 1 MiB");
        return text.str();
    }

    double positiveNumber(const std::string& option, const std::string& text)
    {
        double value = 0;
        // The whole text must be the number: 2.5 passes, while 2x, an empty text, a leading space
        // or a leading plus sign do not. from_chars ignores the locale, so the decimal sign is a
        // point everywhere.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The upper bound keeps a rate usable as a period: 1e9 a second is 1 ns, and a higher rate
        // would round to zero on a nanosecond clock, which Bridge takes as no limit.
        if (error != std::errc {} || end != text.data() + text.size() || !std::isfinite(value)
            || value <= 0 || value > 1e9)
            tools::usageError(
                "option --" + option + ": '" + text + "' is not a number greater than 0");
        return value;
    }

    bool isLoopbackHost(const std::string& host)
    {
        if (host == "localhost" || host == "::1")
            return true;
        const auto address = parseDottedIPv4(host);
        return address && (*address >> 24) == 127;
    }

    // --ha-discovery takes its value only when one follows: the bridge has
    // no positional words, so a following word that is no option is it.
    std::optional<std::string> takeDiscoveryOption(std::vector<std::string>& words)
    {
        std::optional<std::string> prefix;
        // Given --ha-discovery home --qos 0, this returns home and leaves --qos 0 in the words.
        // The iterator advances only when nothing is erased, because erase() already returns the
        // next word. If the option is repeated, the last one wins.
        for (auto it = words.begin(); it != words.end();) {
            if (*it == "--")
                break;
            if (it->starts_with("--ha-discovery=")) {
                // Nothing after the equals sign gives an empty prefix, not the default; the caller
                // passes it to the prefix check like any other.
                prefix = it->substr(std::strlen("--ha-discovery="));
                it = words.erase(it);
            } else if (*it == "--ha-discovery") {
                it = words.erase(it);
                if (it != words.end() && !it->starts_with("-")) {
                    prefix = *it;
                    it = words.erase(it);
                } else {
                    prefix = "homeassistant";
                }
            } else {
                ++it;
            }
        }
        return prefix;
    }

    // A password file replaces both environment variables; the two sources are never mixed. The
    // broker address must have been read before, since the last check looks at its host and TLS
    // setting.
    void readLogin(
        tools::Arguments& arguments, const Environment& environment, BridgeOptions& options)
    {
        BrokerSettings& broker = options.broker;
        if (const auto path = arguments.value("password-file")) {
            const std::string text = readSmallFile("password-file", *path);
            std::istringstream lines(text);
            std::getline(lines, broker.username);
            std::getline(lines, broker.password);
            // A file written with CRLF line ends would otherwise leave a carriage return at the
            // end of the user name and password, and the broker would refuse the login.
            for (std::string* line : { &broker.username, &broker.password })
                if (!line->empty() && line->back() == '\r')
                    line->pop_back();
            // The password may be empty or its line missing, but a user name is required.
            if (broker.username.empty())
                tools::usageError(
                    "option --password-file: " + *path + " holds no user name on its first line");
            namespace fs = std::filesystem;
            // The permission check only ever warns, so a failure to read them is passed over
            // without a word.
            std::error_code unknown;
            const fs::perms perms = fs::status(*path, unknown).permissions();
            // Mode 0640 leaves the group's read bit and warns; 0600 leaves nothing and does not.
            if (!unknown
                && (perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
                options.warnings.push_back(
                    *path + " can be read by other users of this machine (chmod 600 it)");
        } else {
            broker.username = environment("ZUVEZUZ_MQTT_USERNAME").value_or("");
            broker.password = environment("ZUVEZUZ_MQTT_PASSWORD").value_or("");
            if (broker.username.empty() && !broker.password.empty())
                tools::usageError("ZUVEZUZ_MQTT_PASSWORD is set without ZUVEZUZ_MQTT_USERNAME");
        }
        if (!broker.password.empty() && !broker.tls && !isLoopbackHost(broker.host))
            options.warnings.push_back("the broker password goes to " + broker.host
                + " unencrypted; mqtts:// would protect it");
    }

    // Boards given one by one come first, then those of the file, and both end up in one list.
    void readBoards(tools::Arguments& arguments, BridgeOptions& options)
    {
        for (const std::string& text : arguments.values("board")) {
            BoardLine line = parseBoardLine(text);
            if (!line.listed)
                tools::usageError("option --board: " + line.problem);
            options.boards.push_back(std::move(*line.listed));
        }
        if (const auto path = arguments.value("boards")) {
            BoardFile file = parseBoardFile(readSmallFile("boards", *path));
            // Only the first problem of the file is told, though parsing may have found several.
            if (!file.problems.empty())
                tools::usageError("option --boards: " + *path + ":" + file.problems.front());
            for (ListedBoard& listed : file.boards)
                options.boards.push_back(std::move(listed));
        }
        // Run over the joined list, so that a clash between an option and the file is found too.
        // Bridge keeps one entry per name and per address, and a second one would replace the
        // first.
        if (const std::string problem = duplicateProblem(options.boards); !problem.empty())
            tools::usageError(problem);
    }

} // namespace

Environment processEnvironment()
{
    // An unset variable gives no value, while one set to nothing gives an empty string. The text
    // is copied because a later change of the environment may overwrite what getenv points to.
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

// Works from the outside in: scheme, forbidden parts, then host and port. The host and an explicit
// port are stored only at the end, but TLS and the default port are set as soon as the scheme is
// known.
void readBrokerAddress(const std::string& text, BrokerSettings& broker)
{
    const auto refuse = [&text](const std::string& why) {
        tools::usageError("option --broker: '" + text + "' " + why);
    };
    std::string_view rest = text;
    if (rest.starts_with("mqtt://")) {
        broker.tls = false;
        broker.port = kMqttPort;
        rest.remove_prefix(7);
    } else if (rest.starts_with("mqtts://")) {
        broker.tls = true;
        broker.port = kMqttsPort;
        rest.remove_prefix(8);
    } else {
        refuse("is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
    }
    if (rest.ends_with("/"))
        rest.remove_suffix(1);
    if (rest.find('@') != std::string_view::npos)
        refuse("holds a login; give it with --password-file or ZUVEZUZ_MQTT_USERNAME and "
               "ZUVEZUZ_MQTT_PASSWORD, which no other user can see");
    if (rest.find_first_of("/?#") != std::string_view::npos)
        refuse("has a path; only HOST[:PORT] follows the scheme");
    std::string_view host = rest;
    std::string_view port;
    if (rest.starts_with("[")) {
        // For [::1]:1884 the closing bracket is at 4, the host is the 3 characters from 1, and the
        // port is what follows the colon. The brackets are needed because the address has colons
        // of its own.
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            refuse("has no ']' after the IPv6 address");
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && !after.starts_with(":"))
            refuse("has text after the IPv6 address");
        if (!after.empty())
            port = after.substr(1);
    } else if (const std::size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty())
        refuse("names no host");
    // The cast keeps bytes above 0x7F from counting as negative on platforms with a signed char,
    // where they would be refused as control characters.
    for (const char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            refuse("holds a space or control character in the host");
    broker.host = std::string(host);
    // A colon with nothing after it, as in lab:, also goes to the range check instead of quietly
    // getting the default port.
    if (!port.empty() || rest.ends_with(":"))
        broker.port = tools::intInRange("broker", std::string(port), 1, 65535);
}

BridgeOptions readBridgeOptions(std::vector<std::string> words, const Environment& environment)
{
    BridgeOptions options;
    // Must run before the words are moved into the parser below, which then no longer sees this
    // option.
    if (auto discovery = takeDiscoveryOption(words)) {
        if (const std::string problem = topicPrefixProblem(*discovery); !problem.empty())
            tools::usageError("option --ha-discovery: " + problem);
        options.bridge.discoveryPrefix = std::move(*discovery);
    }
    tools::Arguments arguments(std::move(words));
    // A missing --broker is said after the options are read: an unknown
    // option (a misspelt --broker among them) is the better message.
    const std::optional<std::string> broker = arguments.value("broker", 'b');
    if (broker)
        readBrokerAddress(*broker, options.broker);
    if (const auto caFile = arguments.value("ca-file")) {
        // Without a broker this check is skipped, so that the missing --broker is reported at the
        // end instead.
        if (broker && !options.broker.tls)
            tools::usageError("option --ca-file needs an mqtts:// broker");
        // The file is opened only to find a wrong path or missing permission now, not at the first
        // connection; its content is not looked at.
        if (const std::ifstream probe(*caFile); !probe)
            fileProblem("ca-file", *caFile, errno);
        options.broker.caFile = *caFile;
    }
    readLogin(arguments, environment, options);
    if (const auto listen = arguments.value("listen", 'l'))
        options.listen = tools::listenEndpoint(*listen);
    readBoards(arguments, options);
    if (const auto prefix = arguments.value("prefix")) {
        if (const std::string problem = topicPrefixProblem(*prefix); !problem.empty())
            tools::usageError("option --prefix: " + problem);
        options.bridge.prefix = *prefix;
    }
    if (const auto qos = arguments.value("qos"))
        options.bridge.statusQos = tools::intInRange("qos", *qos, 0, 1);
    options.bridge.onChange = arguments.flag("on-change");
    if (const auto rate = arguments.value("max-rate"))
        options.bridge.maxRate = positiveNumber("max-rate", *rate);
    if (const auto seconds = arguments.value("offline-after"))
        options.bridge.offlineAfter = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(tools::positiveSeconds("offline-after", *seconds)));
    // Has to equal Bridge::bridgeStateTopic(), or the last will would not replace the online
    // message kept there. It is built here because the prefix is final only now.
    options.broker.willTopic = options.bridge.prefix + "/bridge/state";
    // Comes after every option has been asked for, since what is still unread at this point is
    // taken as a mistake.
    arguments.expectEnd();
    if (!broker)
        tools::usageError("bridge needs --broker mqtt://HOST[:PORT]");
    return options;
}

} // namespace zuvezuz::bridge
