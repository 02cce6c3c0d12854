/*
 * Turns each datagram into text of the chosen format, appends it to the Output it shares with the
 * caller, and lets lineDone decide whether to write. Callers call begin once before the first
 * print: print does not add the CSV header, and nothing here remembers whether it was written.
 */
#include "status_printer.h"

#include "datagram_log.h"
#include "exit_codes.h"

namespace zuvezuz::ctl {

using namespace zuvezuz::tools;

StatusFormat statusFormatOf(const std::optional<std::string>& text)
{
    if (!text || *text == "log")
        return StatusFormat::Log;
    if (*text == "json")
        return StatusFormat::Json;
    if (*text == "csv")
        return StatusFormat::Csv;
    usageError("option --format: '" + *text + "' is not one of log, json, csv");
}

StatusPrinter::StatusPrinter(Output& output, StatusFormat format) : output_(output), format_(format)
{
}

void StatusPrinter::begin()
{
    if (format_ == StatusFormat::Csv) {
        output_.buffer() += statusCsvHeader();
        output_.buffer() += '\n';
        output_.lineDone();
    }
}

void StatusPrinter::print(const ReceivedDatagram& datagram)
{
    std::string& out = output_.buffer();
    switch (format_) {
    case StatusFormat::Log:
        // Exactly the window's log line, over-long datagrams included.
        out += statusLogLine(datagram.fromIp, datagram.port, datagram.bytes);
        out += '\n';
        break;
    case StatusFormat::Json:
        // No line break is added here, unlike for the log, so appendStatusJson has to end the line
        // itself.
        appendStatusJson(out, datagram);
        break;
    case StatusFormat::Csv:
        appendStatusCsv(out, datagram);
        break;
    }
    output_.lineDone();
}

} // namespace zuvezuz::ctl
