#pragma once
// A strict reader of one JSON document (RFC 8259) into a small tree, for the
// commands that arrive from the broker. Depth and size are bounded so that no
// message can make it recurse or allocate without limit. Plain code.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuvezuz::bridge {

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    // Number: its text as written; String: the decoded text (UTF-8).
    std::string text;
    std::vector<JsonValue> items; // Array
    std::vector<JsonMember> members; // Object, in document order
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

struct JsonLimits {
    std::size_t maxDepth = 16;
};

// The document, or nothing with `error` set to "<what> at byte <offset>".
// Anything but white space after the value is an error, and so is a string
// that is not valid UTF-8 or holds a lone surrogate escape.
[[nodiscard]] std::unique_ptr<JsonValue> parseJson(
    std::string_view text, std::string& error, const JsonLimits& limits = {});

} // namespace zuvezuz::bridge
