/*
 * Puts trend data into words and into CSV rows, built up as plain strings. The description names
 * changed bits as byte.bit and gives voltages with the separator the caller picks; the CSV uses a
 * dot for volts, because commas part its fields. An export turns both times into places in the
 * history, chooses one block level for the range, then walks it block by block, asking the history
 * for a summary of each and writing that as a row. No state is kept between calls.
 */
#include "trends/core/trend_texts.h"

#include "number_text.h"
#include "status_formats.h"

#include <bit>
#include <charconv>

namespace zuvezuz::trends {

namespace {

    void appendNumber(std::string& out, std::uint64_t value)
    {
        char digits[24];
        // An unsigned 64-bit value has at most 20 digits, so 24 characters are enough and the
        // error code needs no check.
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
    }

    void appendBytes(std::string& out, std::uint32_t bits)
    {
        // Lowest byte first, each with its comma in front: 0x0102 gives ,2,1,0,0.
        for (int byte = 0; byte < 4; ++byte) {
            out += ',';
            appendNumber(out, (bits >> (8 * byte)) & 0xFFu);
        }
    }

    void appendRow(std::string& out, const TrendSummary& row)
    {
        out += utcTimestamp(row.firstUs);
        out += ',';
        appendNumber(out, row.count);
        out += ',';
        appendNumber(out, row.adcLast);
        out += ',';
        out += voltsText(row.adcLast, ".");
        out += ',';
        appendNumber(out, row.adcMin);
        out += ',';
        appendNumber(out, row.adcMax);
        appendBytes(out, row.inputs.last);
        appendBytes(out, row.outputs.last);
        out += row.gapBefore || row.gapInside ? ",1\n" : ",0\n";
    }

} // namespace

std::string bitName(int bit) { return std::to_string(bit / 8) + '.' + std::to_string(bit % 8); }

std::string bitList(std::uint32_t mask)
{
    if (mask == 0)
        return "none";
    std::string list;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(mask & (std::uint32_t(1) << bit)))
            continue;
        if (!list.empty())
            list += ", ";
        list += bitName(bit);
    }
    return list;
}

std::string describe(const DescriptionFacts& facts, std::string_view decimalSeparator)
{
    if (!facts.newestAdc)
        return "No status datagram yet.";
    std::string text = "ADC " + voltsText(*facts.newestAdc, decimalSeparator) + " V. ";
    text += "Inputs changed: " + bitList(facts.inputsChanged) + ". ";
    if (facts.shown.empty())
        return text + "Nothing in the range shown.";
    text += "Shown: " + voltsText(facts.shown.adcMin, decimalSeparator) + " V to "
        + voltsText(facts.shown.adcMax, decimalSeparator) + " V.";
    return text;
}

std::string_view valuesCsvHeader()
{
    return "time,samples,adc,volts,adc_min,adc_max,in0,in1,in2,in3,out0,out1,out2,out3,gap";
}

std::uint64_t appendValuesCsv(std::string& out, const TrendHistory& history, std::int64_t fromUs,
    std::int64_t toUs, std::uint64_t maxRows)
{
    out += valuesCsvHeader();
    out += '\n';
    // The header is already written here, so an empty range or history still gives a table, one
    // without rows.
    if (toUs <= fromUs || history.empty())
        return 0;
    const std::uint64_t begin = history.placeAt(fromUs);
    const std::uint64_t end = history.placeAt(toUs);
    // The finest blocks that keep the rows within the limit.
    int level = 0;
    // With 20,000,000 samples and a limit of 1,000,000, level 1 still means 1,250,000 rows, so
    // level 2 with 78,125 is taken. Stopping at 15 keeps the shift at 60 bits, below the width of
    // the type.
    while (level < 15 && ((end - begin) >> (TrendHistory::kFanOutBits * level)) > maxRows)
        ++level;
    std::uint64_t rows = 0;
    for (std::uint64_t at = begin; at < end; ++rows) {
        const int rowLevel
            = at < history.firstFullSample() ? std::max(level, TrendHistory::kKeptLevel) : level;
        const std::uint64_t size = std::uint64_t(1) << (TrendHistory::kFanOutBits * rowLevel);
        // Up to the next block boundary of the row's level, and never across
        // the first sample kept one by one.
        std::uint64_t next = (at / size + 1) * size;
        if (at < history.firstFullSample())
            next = std::min(next, history.firstFullSample());
        next = std::min(next, end);
        appendRow(out, history.summariseRange(at, next));
        at = next;
    }
    return rows;
}

} // namespace zuvezuz::trends
