/*
 * Takes a command line apart by removing each recognised word from one shared list, and turns
 * option texts into checked values. A subcommand first asks for its options, then for positional
 * words, and calls expectEnd() last, when whatever remains is an error. That order matters,
 * because an option's value still in the list looks like a positional word. Bad input does not
 * come back as a result: usageError() throws a Failure carrying the usage exit code.
 */
#include "arguments.h"

#include "exit_codes.h"
#include "number_text.h"
#include "suggestion.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zuvezuz::tools {

namespace {

    // A lone "-" is too short to count, so it passes as a positional word. "--" does count, so
    // callers test for it first.
    bool isOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

} // namespace

Arguments::Arguments(std::vector<std::string> words) : words_(std::move(words)) { }

// Removes every occurrence, so a repeated flag leaves nothing behind for expectEnd().
bool Arguments::flag(std::string_view longName, char shortName)
{
    known_.emplace_back(longName);
    bool found = false;
    const std::string longForm = "--" + std::string(longName);
    for (auto it = words_.begin(); it != words_.end();) {
        // Words after "--" are positional even when they look like options.
        if (*it == "--")
            break;
        if (*it == longForm || (shortName && *it == std::string { '-', shortName })) {
            found = true;
            it = words_.erase(it);
        } else if (it->starts_with(longForm + "=")) {
            usageError("option " + longForm + " takes no value");
        } else {
            ++it;
        }
    }
    return found;
}

std::optional<std::string> Arguments::value(std::string_view longName, char shortName)
{
    std::vector<std::string> found = values(longName, shortName);
    if (found.empty())
        return std::nullopt;
    // values() has removed the earlier ones too: "--port 1 --port 2" gives 2 and leaves neither.
    return std::move(found.back());
}

std::vector<std::string> Arguments::values(std::string_view longName, char shortName)
{
    known_.emplace_back(longName);
    std::vector<std::string> found;
    const std::string longForm = "--" + std::string(longName);
    for (auto it = words_.begin(); it != words_.end();) {
        if (*it == "--")
            break;
        if (it->starts_with(longForm + "=")) {
            found.push_back(it->substr(longForm.size() + 1));
            it = words_.erase(it);
        } else if (*it == longForm || (shortName && *it == std::string { '-', shortName })) {
            if (it + 1 == words_.end())
                usageError("option " + longForm + " needs a value");
            // The next word is taken even if it starts with a dash, so a negative number can be a
            // value.
            found.push_back(*(it + 1));
            it = words_.erase(it, it + 2);
        } else {
            ++it;
        }
    }
    return found;
}

std::optional<std::string> Arguments::positional()
{
    for (auto it = words_.begin(); it != words_.end(); ++it) {
        if (*it == "--") {
            if (it + 1 == words_.end())
                return std::nullopt;
            std::string word = *(it + 1);
            // Only the word goes; "--" stays, so that the next call still treats what follows as
            // positional.
            words_.erase(it + 1);
            return word;
        }
        // Option words are stepped over and left for expectEnd() to report.
        if (!isOptionWord(*it)) {
            std::string word = *it;
            words_.erase(it);
            return word;
        }
    }
    return std::nullopt;
}

void Arguments::expectEnd() const
{
    for (const std::string& word : words_) {
        if (word == "--")
            continue;
        if (isOptionWord(word)) {
            const std::string option = word.substr(0, word.find('='));
            // "--prot=5" is cut to "--prot" and the name starts at 2, giving "prot". For a word of
            // dashes only, the search finds nothing, and min() keeps substr() within the text.
            const std::size_t name = std::min(option.find_first_not_of('-'), option.size());
            const auto meant = closestMatch(std::string_view(option).substr(name), known_);
            usageError(
                "unknown option " + option + (meant ? "; did you mean --" + *meant + "?" : ""));
        }
        usageError("unexpected argument '" + word + "'");
    }
}

std::int32_t intInRange(
    std::string_view option, const std::string& text, std::int32_t min, std::int32_t max)
{
    std::int32_t number = 0;
    // The window's own reader, minus the leading spaces it allows.
    if (text.empty() || text.front() == ' ' || !tryTextToInt(text, number))
        usageError("option --" + std::string(option) + ": '" + text + "' is not a number");
    if (number < min || number > max)
        usageError("option --" + std::string(option) + ": " + text + " is out of range "
            + intToText(min) + ".." + intToText(max));
    return number;
}

double positiveSeconds(std::string_view option, const std::string& text)
{
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be used up, so "0.5s" is refused. from_chars also reads "inf" and "nan";
    // isfinite() is needed because a NaN would pass both comparisons. 1e9 itself is still allowed.
    if (error != std::errc {} || end != text.data() + text.size() || !std::isfinite(seconds)
        || seconds <= 0 || seconds > 1e9)
        usageError("option --" + std::string(option) + ": '" + text
            + "' is not a number of seconds greater than 0");
    return seconds;
}

// Empty items are kept and counted: "1,2," makes three items, the last one empty, and an empty
// text makes one.
std::vector<std::string> listItems(
    std::string_view option, const std::string& text, std::size_t count, char separator)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        items.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (items.size() != count)
        usageError("option --" + std::string(option) + ": '" + text + "' needs "
            + intToText(static_cast<std::int64_t>(count)) + " values separated by '" + separator
            + "'");
    return items;
}

std::vector<std::uint8_t> byteList(
    std::string_view option, const std::string& text, std::size_t count, char separator)
{
    std::vector<std::uint8_t> bytes;
    // An empty item passes the count but is refused by intInRange(), which also guarantees that
    // the cast loses nothing.
    for (const std::string& item : listItems(option, text, count, separator))
        bytes.push_back(static_cast<std::uint8_t>(intInRange(option, item, 0, 255)));
    return bytes;
}

namespace {

    // "01:33:0A:D0:04:14": six bytes of one or two hexadecimal digits.
    std::optional<std::vector<std::uint8_t>> hexMac(const std::string& text)
    {
        std::vector<std::uint8_t> bytes;
        int digits = 0;
        int value = 0;
        // The added colon closes the last byte like the others. A text that already ends in a
        // colon then has a byte without digits and is refused.
        for (const char c : text + ":") {
            if (c == ':') {
                if (digits == 0)
                    return std::nullopt;
                bytes.push_back(static_cast<std::uint8_t>(value));
                digits = value = 0;
                continue;
            }
            const int digit = hexDigitValue(c);
            if (digit < 0 || ++digits > 2)
                return std::nullopt;
            // "D0" becomes 13 * 16 + 0 = 208; with two digits at most, the value cannot pass 255.
            value = value * 16 + digit;
        }
        if (bytes.size() != 6)
            return std::nullopt;
        return bytes;
    }

    // "1 51 10 208 4 20" as the window's six fields show it (or with commas
    // between): six decimal bytes.
    std::optional<std::vector<std::uint8_t>> decimalMac(const std::string& text)
    {
        std::vector<std::uint8_t> bytes;
        const char* at = text.data();
        const char* const end = text.data() + text.size();
        while (at < end && *at == ' ')
            ++at;
        while (at < end) {
            unsigned value = 0;
            const auto [next, error] = std::from_chars(at, end, value);
            // At most three digits, so "0010" is refused although its value would fit. An unsigned
            // read takes no minus sign.
            if (error != std::errc {} || next == at || next - at > 3 || value > 255)
                return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(value));
            // Between two numbers: spaces, with at most one comma among them.
            at = next;
            const char* const afterNumber = at;
            int commas = 0;
            while (at < end && (*at == ' ' || *at == ',')) {
                commas += *at == ',';
                ++at;
            }
            // Refuses "1,,2" (two commas), "1x" (no separator after the number) and a comma at the
            // very end; trailing spaces are fine.
            if (commas > 1 || (at < end && at == afterNumber) || (at == end && commas > 0))
                return std::nullopt;
        }
        if (bytes.size() != 6)
            return std::nullopt;
        return bytes;
    }

} // namespace

// Both notations give the same bytes: 01:33:0A:D0:04:14 and "1 51 10 208 4 20" are one address.
std::vector<std::uint8_t> macAddress(std::string_view option, const std::string& text)
{
    // A colon says hexadecimal; the window's decimal fields have none.
    const std::optional<std::vector<std::uint8_t>> bytes
        = text.find(':') != std::string::npos ? hexMac(text) : decimalMac(text);
    if (!bytes)
        usageError("option --" + std::string(option) + ": '" + text
            + "' is not a MAC address like 01:33:0A:D0:04:14 or \"1 51 10 208 4 20\"");
    return *bytes;
}

} // namespace zuvezuz::tools
