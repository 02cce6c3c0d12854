#pragma once
// A subcommand's arguments: options in --long, --long=VALUE, -s VALUE form
// and positional words, taken one by one so that each subcommand states
// only its own options. Anything left over is a usage error; an unknown
// option is answered with the closest of the options asked for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvezuz::tools {

class Arguments {
public:
    Arguments(std::vector<std::string> words);

    // True when --long or -s (if given) is present without a value; removes it.
    bool flag(std::string_view longName, char shortName = 0);
    // The value of --long VALUE, --long=VALUE or -s VALUE; removes it. The
    // last one given wins. A missing value is a usage error.
    std::optional<std::string> value(std::string_view longName, char shortName = 0);
    // Every value of a repeatable option, in the order given; removes them.
    std::vector<std::string> values(std::string_view longName, char shortName = 0);
    // The next positional word, or nothing.
    std::optional<std::string> positional();
    // Refuses whatever no one took (an unknown option or a surplus word).
    void expectEnd() const;

private:
    std::vector<std::string> words_;
    // The long names asked for so far: the suggestions for a mistyped one.
    std::vector<std::string> known_;
};

// Whole-number value of an option in [min, max], decimal or hexadecimal
// (0x, $) as the window's fields read it; out of range or not a number is a
// usage error naming the option.
[[nodiscard]] std::int32_t intInRange(
    std::string_view option, const std::string& text, std::int32_t min, std::int32_t max);
// Seconds, possibly with a fraction ("0.5"), greater than zero.
[[nodiscard]] double positiveSeconds(std::string_view option, const std::string& text);
// "a,b,c,d" (or ":" / "." between) as exactly `count` texts.
[[nodiscard]] std::vector<std::string> listItems(
    std::string_view option, const std::string& text, std::size_t count, char separator);
// "a,b,c,d" (or ":" / "." between) as `count` bytes 0..255.
[[nodiscard]] std::vector<std::uint8_t> byteList(
    std::string_view option, const std::string& text, std::size_t count, char separator);

// "AA:BB:CC:DD:EE:FF": six bytes of one or two hexadecimal digits each; or
// six decimal bytes 0..255 as the window shows them, "1 51 10 208 4 20"
// (spaces, or a comma, between).
[[nodiscard]] std::vector<std::uint8_t> macAddress(
    std::string_view option, const std::string& text);

} // namespace zuvezuz::tools
