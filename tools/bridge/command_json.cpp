/*
 * Turns a JSON payload into the next command for the board, or into a sentence saying why it is
 * refused. readCommandJson parses the payload, copies the last command and overlays the given
 * fields on that copy, so a short payload changes only what it names. Beside each number it keeps
 * the text as written, because huge numbers are clamped on the way and the range message should
 * still have the original. The range check comes last, on the merged command, and the first
 * problem found ends the reading.
 */
#include "command_json.h"

#include "json_value.h"
#include "number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zuvezuz::bridge {

namespace {

    constexpr const char* kShape
        = "a command is a JSON object with any of \"outputs\" (four numbers), \"pwm\", "
          "\"control\"";

    // A JSON number as a whole number; values beyond 32 bits are clamped,
    // which keeps them out of every range.
    bool wholeNumber(const std::string& text, std::int64_t& value)
    {
        // An integer is parsed exactly, while a double would round above 2^53, so the two take
        // separate paths. The text has passed the JSON number grammar, so one of these characters
        // is what marks a real: 12 is read here, 12.0 and 1.2e1 below, and all three give 12.
        const bool plainInteger = text.find_first_of(".eE") == std::string::npos;
        if (plainInteger) {
            const auto [end, error]
                = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars leaves value unchanged on overflow, so the sign picks the limit.
            if (error == std::errc::result_out_of_range) {
                value = text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                            : std::numeric_limits<std::int64_t>::max();
                return true;
            }
            return error == std::errc {} && end == text.data() + text.size();
        }
        double real = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), real);
        if (error == std::errc::result_out_of_range) {
            // An underflow (1e-400) is no whole number; an overflow is huge.
            if (text.find_first_of("123456789") == std::string::npos)
                return false;
            // The exponent's sign tells the two apart: 1e-400 is refused, 1e400 is clamped. text[e
            // + 1] exists because the grammar demands a digit after the 'e'.
            const std::size_t e = text.find_first_of("eE");
            if (e != std::string::npos && text[e + 1] == '-')
                return false;
            value = text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                        : std::numeric_limits<std::int64_t>::max();
            return true;
        }
        if (error != std::errc {} || end != text.data() + text.size() || real != std::floor(real))
            return false;
        // Casting a double outside the 64-bit range is undefined, so large values are clamped
        // first. Up to 1e15 a double holds every whole number exactly, so the cast below loses
        // nothing.
        if (std::fabs(real) > 1e15) {
            value = real < 0 ? std::numeric_limits<std::int64_t>::min()
                             : std::numeric_limits<std::int64_t>::max();
            return true;
        }
        value = static_cast<std::int64_t>(real);
        return true;
    }

    // A plain cast could wrap a huge number back into a valid range: 4294967297 would become 1.
    // Clamping gives 2147483647 instead.
    int clampToInt(std::int64_t value)
    {
        if (value < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        if (value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        return static_cast<int>(value);
    }

    // The number a field holds, or a refusal naming the field.
    std::optional<int> numberOf(
        const JsonValue& value, const std::string& name, std::string& refusal)
    {
        std::int64_t number = 0;
        if (value.kind != JsonValue::Kind::Number) {
            refusal = name + " must be a number";
            return std::nullopt;
        }
        if (!wholeNumber(value.text, number)) {
            refusal = name + ": " + value.text + " is not a whole number";
            return std::nullopt;
        }
        return clampToInt(number);
    }

    // The parser decodes escapes such as \n, so a field name can carry real control characters
    // into the refusal.
    std::string quoted(const std::string& name)
    {
        std::string out = "\"";
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            // A field name is echoed; its control characters are not.
            out += byte < 0x20 || byte == 0x7F ? '?' : c;
        }
        return out + "\"";
    }

    // readCommandJson takes an empty result as permission to send. The port comes from the last
    // command and not from the payload, so it has no text in `given` and gets its own sentence.
    std::string rangeRefusal(const BoardCommand& command, const CommandValueTexts& given)
    {
        if (outOfRangeValue(command) == "port")
            return "the board's port " + intToText(command.port) + " is out of range";
        return valueOutOfRangeMessage(
            command, given, [](std::string_view value) { return std::string(value); });
    }

} // namespace

CommandReading readCommandJson(std::string_view payload, const BoardCommand& last)
{
    CommandReading reading;
    if (payload.size() > kMaxCommandBytes) {
        reading.refusal
            = "a command is at most " + intToText(std::int64_t(kMaxCommandBytes)) + " bytes long";
        return reading;
    }
    std::string error;
    const std::unique_ptr<JsonValue> document = parseJson(payload, error);
    if (!document) {
        reading.refusal = "not valid JSON: " + error;
        return reading;
    }
    if (document->kind != JsonValue::Kind::Object) {
        reading.refusal = kShape;
        return reading;
    }
    BoardCommand command = last;
    CommandValueTexts given;
    // Fields missing from the payload need a text too, so all start with the last values. An empty
    // object {} therefore checks and returns the last command again.
    for (std::size_t i = 0; i < 4; ++i)
        given.outputs[i] = intToText(command.outputs[i]);
    given.pwm = intToText(command.pwm);
    given.control = intToText(command.control);
    bool seenOutputs = false, seenPwm = false, seenControl = false;
    for (const auto& [name, value] : document->members) {
        // A null pointer means an unknown name; otherwise it leads to the flag that catches a
        // repeat. The parser keeps both members of {"pwm":1,"pwm":2}, so the repeat has to be
        // refused here.
        bool* seen = name == "outputs" ? &seenOutputs
            : name == "pwm"            ? &seenPwm
            : name == "control"        ? &seenControl
                                       : nullptr;
        if (!seen) {
            reading.refusal = "unknown field " + quoted(name) + "; " + kShape;
            return reading;
        }
        if (*seen) {
            reading.refusal = "field " + quoted(name) + " is given twice";
            return reading;
        }
        *seen = true;
        if (name == "outputs") {
            if (value.kind != JsonValue::Kind::Array || value.items.size() != 4) {
                reading.refusal = "outputs must be a list of four numbers";
                return reading;
            }
            for (std::size_t i = 0; i < 4; ++i) {
                // Messages count outputs from 1, so a bad items[0] is "output 1". numberOf has
                // already written the refusal when it returns nothing.
                const auto number = numberOf(
                    value.items[i], "output " + intToText(std::int64_t(i + 1)), reading.refusal);
                if (!number)
                    return reading;
                command.outputs[i] = *number;
                given.outputs[i] = value.items[i].text;
            }
        } else {
            const auto number = numberOf(value, name, reading.refusal);
            if (!number)
                return reading;
            (name == "pwm" ? command.pwm : command.control) = *number;
            (name == "pwm" ? given.pwm : given.control) = value.text;
        }
    }
    reading.refusal = rangeRefusal(command, given);
    if (reading.refusal.empty())
        reading.command = std::move(command);
    return reading;
}

} // namespace zuvezuz::bridge
