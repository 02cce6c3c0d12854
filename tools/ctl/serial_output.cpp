/*
 * Prints received serial blocks as dump text or raw bytes and reports how many markers each one
 * completed. Every block goes through the processor in both formats, because the count comes from
 * there, and is flushed before print returns.
 */
#include "serial_output.h"

#include "exit_codes.h"

namespace zuvezuz::ctl {

using namespace zuvezuz::tools;

SerialFormat serialFormatOf(const std::optional<std::string>& text, SerialFormat defaultFormat)
{
    if (!text)
        return defaultFormat;
    if (*text == "dump")
        return SerialFormat::Dump;
    if (*text == "raw")
        return SerialFormat::Raw;
    usageError("option --format: '" + *text + "' is not one of dump, raw");
}

SerialPrinter::SerialPrinter(Output& output, SerialFormat format) : output_(output), format_(format)
{
}

int SerialPrinter::print(std::span<const std::uint8_t> block)
{
    processor_.process(block, display_);
    if (format_ == SerialFormat::Dump) {
        output_.buffer() += display_.dumpText;
        // Stays set once a block has given dump text, even if a later one gives none.
        dumpOpen_ = dumpOpen_ || !display_.dumpText.empty();
    } else
        output_.buffer().append(reinterpret_cast<const char*>(block.data()), block.size());
    // The line is slow (9600 baud): every block is shown when it arrives.
    output_.flush();
    return display_.markerCompletions;
}

void SerialPrinter::finish()
{
    if (!dumpOpen_)
        return;
    // Cleared so that the destructor's call after an earlier finish adds no second line break.
    dumpOpen_ = false;
    output_.buffer() += "\r\n";
}

SerialPrinter::~SerialPrinter() { finish(); }

} // namespace zuvezuz::ctl
