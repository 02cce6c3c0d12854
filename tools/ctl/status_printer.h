#pragma once
// One line per received status datagram in the format a subcommand was
// asked for: the window's log line, JSON Lines or CSV.

#include "output.h"
#include "status_formats.h"

#include <optional>
#include <string>

namespace zuvezuz::ctl {

enum class StatusFormat { Log, Json, Csv };

// log (the default), json or csv; anything else is a usage error.
[[nodiscard]] StatusFormat statusFormatOf(const std::optional<std::string>& text);

class StatusPrinter {
public:
    StatusPrinter(Output& output, StatusFormat format);
    // The CSV header row; nothing for the other formats.
    void begin();
    void print(const ReceivedDatagram& datagram);

private:
    Output& output_;
    StatusFormat format_;
};

} // namespace zuvezuz::ctl
