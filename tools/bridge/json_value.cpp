/*
 * Parses JSON text into a tree of JsonValue by recursive descent, accepting strict JSON only. A
 * Reader moves one position through the text; each parse method starts on the first byte of its
 * construct, leaves the position just past it and returns false on an error. The false travels
 * straight up, so the first error is the one reported, with its byte offset. Numbers stay as text,
 * which leaves range and precision to the user of the tree, while strings are decoded to UTF-8.
 */
#include "json_value.h"

#include <cstdint>

namespace zuvezuz::bridge {

namespace {

    class Reader {
    public:
        Reader(std::string_view text, const JsonLimits& limits) : text_(text), limits_(limits) { }

        bool document(JsonValue& value)
        {
            skipSpace();
            if (!parseValue(value, 0))
                return false;
            skipSpace();
            // Only one value is allowed: "1 2" fails at byte 2.
            if (pos_ != text_.size())
                return fail("unexpected text after the value");
            return true;
        }

        [[nodiscard]] std::string error() const
        {
            return what_ + " at byte " + std::to_string(errorAt_);
        }

    private:
        // Returns false so that a check can report and leave in one statement. The position is
        // taken as it stands, so a caller that has read ahead must step back first if the error
        // should point at the culprit.
        bool fail(const char* what)
        {
            what_ = what;
            errorAt_ = pos_;
            return false;
        }

        [[nodiscard]] bool atEnd() const { return pos_ >= text_.size(); }
        // Has no bounds check, so atEnd must be ruled out first.
        [[nodiscard]] char peek() const { return text_[pos_]; }

        void skipSpace()
        {
            while (
                !atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
                ++pos_;
        }

        bool literal(std::string_view word)
        {
            // substr shortens itself near the end, so a cut-off "tru" compares unequal and nothing
            // past the text is read. What follows the word is left to the caller: "truex" fails
            // there.
            if (text_.substr(pos_, word.size()) != word)
                return fail("unknown word");
            pos_ += word.size();
            return true;
        }

        // `depth` is the number of containers already open around the value. Only objects and
        // arrays add to it, so with a maxDepth of 1 [1] is accepted and [[1]] is refused. `value`
        // must be freshly made, because strings, members and items are appended to what it holds.
        bool parseValue(JsonValue& value, std::size_t depth)
        {
            if (atEnd())
                return fail("a value is missing");
            switch (peek()) {
            case '{':
                return parseObject(value, depth + 1);
            case '[':
                return parseArray(value, depth + 1);
            case '"':
                value.kind = JsonValue::Kind::String;
                return parseString(value.text);
            case 't':
                value.kind = JsonValue::Kind::Bool;
                value.boolean = true;
                return literal("true");
            case 'f':
                value.kind = JsonValue::Kind::Bool;
                return literal("false");
            case 'n':
                value.kind = JsonValue::Kind::Null;
                return literal("null");
            // Whatever starts nothing else is tried as a number, so a stray letter, or the ']' in
            // [1,], is reported as "expected a value".
            default:
                value.kind = JsonValue::Kind::Number;
                return parseNumber(value.text);
            }
        }

        bool parseObject(JsonValue& value, std::size_t depth)
        {
            // Each level is a further recursive call, so the limit bounds how much stack the input
            // can use.
            if (depth > limits_.maxDepth)
                return fail("nested too deeply");
            value.kind = JsonValue::Kind::Object;
            ++pos_; // '{'
            skipSpace();
            // The closing brace directly after the opening one is accepted only here. After a
            // comma the loop insists on a name, which refuses {"a":1,}.
            if (!atEnd() && peek() == '}') {
                ++pos_;
                return true;
            }
            for (;;) {
                skipSpace();
                if (atEnd() || peek() != '"')
                    return fail("expected a field name in quotes");
                JsonMember member;
                if (!parseString(member.name))
                    return false;
                skipSpace();
                if (atEnd() || peek() != ':')
                    return fail("expected ':'");
                ++pos_;
                skipSpace();
                if (!parseValue(member.value, depth))
                    return false;
                // Members keep their order and a repeated name is stored again, so a user of the
                // tree has to look for duplicates.
                value.members.push_back(std::move(member));
                skipSpace();
                if (atEnd())
                    return fail("expected ',' or '}'");
                if (peek() == '}') {
                    ++pos_;
                    return true;
                }
                if (peek() != ',')
                    return fail("expected ',' or '}'");
                ++pos_;
            }
        }

        bool parseArray(JsonValue& value, std::size_t depth)
        {
            if (depth > limits_.maxDepth)
                return fail("nested too deeply");
            value.kind = JsonValue::Kind::Array;
            ++pos_; // '['
            skipSpace();
            if (!atEnd() && peek() == ']') {
                ++pos_;
                return true;
            }
            for (;;) {
                skipSpace();
                // A new item for each round, so that nothing of the previous element is left in
                // it.
                JsonValue item;
                if (!parseValue(item, depth))
                    return false;
                value.items.push_back(std::move(item));
                skipSpace();
                if (atEnd())
                    return fail("expected ',' or ']'");
                if (peek() == ']') {
                    ++pos_;
                    return true;
                }
                if (peek() != ',')
                    return fail("expected ',' or ']'");
                ++pos_;
            }
        }

        // Reports only whether there was at least one digit; the caller words the error.
        bool digits()
        {
            const std::size_t start = pos_;
            while (!atEnd() && peek() >= '0' && peek() <= '9')
                ++pos_;
            return pos_ > start;
        }

        bool parseNumber(std::string& out)
        {
            const std::size_t start = pos_;
            if (!atEnd() && peek() == '-')
                ++pos_;
            if (atEnd() || peek() < '0' || peek() > '9')
                return fail("expected a value");
            // A leading zero must stand alone. For "01" the number ends after the 0, and the 1
            // left over is refused by the caller.
            if (peek() == '0')
                ++pos_;
            else
                digits();
            if (!atEnd() && peek() == '.') {
                ++pos_;
                if (!digits())
                    return fail("expected digits after '.'");
            }
            if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
                ++pos_;
                if (!atEnd() && (peek() == '+' || peek() == '-'))
                    ++pos_;
                if (!digits())
                    return fail("expected digits in the exponent");
            }
            // Copied exactly as written, so 1.0 and 1e0 remain distinguishable and no digits are
            // lost.
            out.assign(text_.substr(start, pos_ - start));
            return true;
        }

        // Splits the code point into groups of six bits from the right, with the lead byte's high
        // bits giving the length. U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and 0xE9 & 0x3F is 0x29.
        // The caller must have ruled out surrogates.
        static void appendUtf8(std::string& out, std::uint32_t code)
        {
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (code >> 18));
                out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
        }

        // Reads exactly four digits in either case. On a bad digit the position stays on it, so
        // the error points there.
        bool hex4(std::uint32_t& code)
        {
            code = 0;
            for (int i = 0; i < 4; ++i, ++pos_) {
                if (atEnd())
                    return fail("the text ends inside a \\u escape");
                const char c = peek();
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0)
                    return fail("expected four hexadecimal digits after \\u");
                code = code * 16 + std::uint32_t(digit);
            }
            return true;
        }

        bool escape(std::string& out)
        {
            ++pos_; // '\'
            if (atEnd())
                return fail("the text ends inside a string");
            const char c = peek();
            ++pos_;
            switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                // Steps back onto the unknown letter, so that the error names its byte.
                --pos_;
                return fail("unknown escape");
            }
            std::uint32_t code = 0;
            if (!hex4(code))
                return false;
            // Half of a surrogate pair is no character and has no valid UTF-8 form, so each half
            // is accepted only as part of a pair, high one first.
            if (code >= 0xDC00 && code <= 0xDFFF)
                return fail("a low surrogate without a high one");
            if (code >= 0xD800 && code <= 0xDBFF) {
                // hex4 leaves the position at most at the end of the text, where substr gives an
                // empty view and the comparison simply fails.
                if (text_.substr(pos_, 2) != "\\u")
                    return fail("a high surrogate without a low one");
                pos_ += 2;
                std::uint32_t low = 0;
                if (!hex4(low))
                    return false;
                if (low < 0xDC00 || low > 0xDFFF)
                    return fail("a high surrogate without a low one");
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, code);
            return true;
        }

        // One UTF-8 sequence starting at a byte of 0x80 or more.
        bool utf8(std::string& out)
        {
            const auto lead = static_cast<unsigned char>(peek());
            int length = 0;
            std::uint32_t min = 0;
            std::uint32_t code = 0;
            // `min` is the smallest code point that needs this length. C0 and C1 are left out
            // because they could only encode values below 0x80, and leads above F4 would go past
            // U+10FFFF.
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2;
                min = 0x80;
                code = lead & 0x1F;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
                min = 0x800;
                code = lead & 0x0F;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                min = 0x10000;
                code = lead & 0x07;
            } else {
                return fail("not UTF-8");
            }
            // Makes sure the whole sequence is there, since the loop below indexes the text
            // directly.
            if (text_.size() - pos_ < std::size_t(length))
                return fail("not UTF-8");
            for (int i = 1; i < length; ++i) {
                const auto next = static_cast<unsigned char>(text_[pos_ + std::size_t(i)]);
                if ((next & 0xC0) != 0x80)
                    return fail("not UTF-8");
                code = (code << 6) | (next & 0x3F);
            }
            // Well-formed bytes can still be wrong: E0 80 80 is an over-long zero, ED A0 80 is the
            // surrogate D800, and F4 90 80 80 lies above U+10FFFF.
            if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return fail("not UTF-8");
            // The position moves only once the sequence has passed, so every error above points at
            // its lead byte.
            out.append(text_.substr(pos_, std::size_t(length)));
            pos_ += std::size_t(length);
            return true;
        }

        bool parseString(std::string& out)
        {
            ++pos_; // opening quote
            for (;;) {
                if (atEnd())
                    return fail("the text ends inside a string");
                // Unsigned, because with a signed char the bytes from 0x80 up would be negative
                // and count as control characters.
                const auto c = static_cast<unsigned char>(peek());
                if (c == '"') {
                    ++pos_;
                    return true;
                }
                if (c == '\\') {
                    if (!escape(out))
                        return false;
                } else if (c < 0x20) {
                    // A raw line break or tab has to be written as an escape. The byte 0x7F is
                    // allowed, as JSON permits it.
                    return fail("a control character inside a string");
                } else if (c >= 0x80) {
                    if (!utf8(out))
                        return false;
                } else {
                    out += static_cast<char>(c);
                    ++pos_;
                }
            }
        }

        std::string_view text_;
        // Held by reference, like the text behind text_, so both must outlive the Reader;
        // parseJson uses it only within its own call.
        const JsonLimits& limits_;
        std::size_t pos_ = 0;
        std::string what_;
        std::size_t errorAt_ = 0;
    };

} // namespace

// Returns the tree, or null with `error` filled in. On success `error` is not touched, so the
// pointer is what tells the outcome. A partly built tree is dropped on failure.
std::unique_ptr<JsonValue> parseJson(
    std::string_view text, std::string& error, const JsonLimits& limits)
{
    auto value = std::make_unique<JsonValue>();
    Reader reader(text, limits);
    if (!reader.document(*value)) {
        error = reader.error();
        return nullptr;
    }
    return value;
}

} // namespace zuvezuz::bridge
