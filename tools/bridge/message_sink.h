#pragma once
// Where the bridge's messages go: the broker connection while there is one.
// A sink may refuse a message (not connected, or too many still unconfirmed);
// the bridge then keeps only its newest state and offers it again later.

#include <string>
#include <string_view>

namespace zuvezuz::bridge {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // True when the message was taken; false when it must wait.
    [[nodiscard]] virtual bool publish(
        const std::string& topic, std::string_view payload, int qos, bool retain)
        = 0;
};

} // namespace zuvezuz::bridge
