#include "status_formats.h"

#include "command_datagram.h"
#include "datagram_log.h"
#include "number_text.h"
#include "status_datagram.h"

#include <array>
#include <charconv>
#include <ctime>

namespace zuvezuz {

namespace {

    void appendUnicodeEscape(std::string& out, unsigned char c)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }

    void appendTwoDigits(std::string& out, int value)
    {
        out += static_cast<char>('0' + value / 10);
        out += static_cast<char>('0' + value % 10);
    }

    void appendNumber(std::string& out, std::uint64_t value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
    }

    // The window's volt text of every ADC count, with a full stop, made once:
    // the real-number conversion is the dearest step of a line. Written bare,
    // it is a number in JSON and in CSV alike.
    const std::string& voltsOf(std::uint8_t count)
    {
        static const std::array<std::string, 256> texts = [] {
            std::array<std::string, 256> all;
            for (int n = 0; n < 256; ++n)
                all[std::size_t(n)] = voltsText(n, ".");
            return all;
        }();
        return texts[count];
    }

    // The decoded fields in the order of the CSV header, each a number
    // (volts with the window's digits and a full stop) except the text.
    struct DecodedColumns {
        StatusRecord record;
        PlcTimeParts time;
        std::string text;
    };

    DecodedColumns decode(std::span<const std::uint8_t> bytes)
    {
        DecodedColumns columns;
        columns.record = decodeStatusDatagram(bytes);
        columns.time = splitPlcTime(columns.record.plcTime);
        columns.text = datagramText(bytes);
        return columns;
    }

    // "YYYY-MM-DDTHH:MM:SS." of the last second asked for, kept because a
    // burst of datagrams shares it.
    void appendUtcTimestamp(std::string& out, std::int64_t microsSinceEpoch)
    {
        std::int64_t seconds = microsSinceEpoch / 1000000;
        std::int64_t micros = microsSinceEpoch % 1000000;
        if (micros < 0) {
            micros += 1000000;
            --seconds;
        }
        thread_local std::int64_t cachedSecond = -1;
        thread_local std::string cachedPrefix;
        if (seconds != cachedSecond || cachedPrefix.empty()) {
            const std::time_t whole = static_cast<std::time_t>(seconds);
            std::tm parts {};
            gmtime_r(&whole, &parts);
            cachedPrefix.clear();
            appendNumber(cachedPrefix, std::uint64_t(parts.tm_year + 1900));
            cachedPrefix += '-';
            appendTwoDigits(cachedPrefix, parts.tm_mon + 1);
            cachedPrefix += '-';
            appendTwoDigits(cachedPrefix, parts.tm_mday);
            cachedPrefix += 'T';
            appendTwoDigits(cachedPrefix, parts.tm_hour);
            cachedPrefix += ':';
            appendTwoDigits(cachedPrefix, parts.tm_min);
            cachedPrefix += ':';
            appendTwoDigits(cachedPrefix, parts.tm_sec);
            cachedPrefix += '.';
            cachedSecond = seconds;
        }
        out += cachedPrefix;
        char fraction[6];
        for (int i = 5; i >= 0; --i) {
            fraction[i] = static_cast<char>('0' + micros % 10);
            micros /= 10;
        }
        out.append(fraction, sizeof fraction);
        out += 'Z';
    }

    bool isOverLong(const ReceivedDatagram& datagram)
    {
        return isOverLongStatus(datagram.bytes.size());
    }

    // The fields of one status line, in the order of the CSV columns. A
    // writer says how each kind of field is written; the decoded fields of an
    // over-long datagram are left out, and a writer is told where they would
    // have been (CSV keeps their columns, empty).
    template <typename Writer> void walkStatusFields(Writer& out, const ReceivedDatagram& datagram)
    {
        out.time("time", datagram.receivedUs);
        out.text("from", datagram.fromIp);
        out.number("port", std::uint64_t(datagram.port));
        out.number("length", datagram.bytes.size());
        const bool overLong = isOverLong(datagram);
        out.flag("over_long", overLong);
        if (overLong) {
            out.undecoded();
            return;
        }
        const DecodedColumns c = decode(datagram.bytes);
        const StatusRecord& r = c.record;
        out.bytes("outputs", "out", r.outputs);
        out.bytes("inputs", "in", r.inputs);
        out.number("adc", r.adcCount);
        out.bare("volts", voltsOf(r.adcCount)); // a number: digits and a full stop
        out.number("plc_time", r.plcTime);
        out.number("days", c.time.days);
        out.number("hours", c.time.hours);
        out.number("minutes", c.time.minutes);
        out.number("seconds", c.time.seconds);
        out.number("error1", r.error1);
        out.number("error2", r.error2);
        out.number("control", r.control);
        out.text("text", c.text);
    }

    // One JSON object: every field named, the outputs and inputs as lists.
    struct JsonWriter {
        std::string& out;

        void name(const char* field)
        {
            out += ",\"";
            out += field;
            out += "\":";
        }
        void time(const char* field, std::int64_t micros)
        {
            out += "{\"";
            out += field;
            out += "\":\"";
            appendUtcTimestamp(out, micros);
            out += '"';
        }
        void text(const char* field, std::string_view value)
        {
            name(field);
            appendJsonString(out, value);
        }
        void number(const char* field, std::uint64_t value)
        {
            name(field);
            appendNumber(out, value);
        }
        void flag(const char* field, bool value)
        {
            name(field);
            out += value ? "true" : "false";
        }
        void bare(const char* field, std::string_view value)
        {
            name(field);
            out += value;
        }
        void bytes(const char* field, const char*, const std::array<std::uint8_t, 4>& values)
        {
            name(field);
            out += '[';
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (i)
                    out += ',';
                appendNumber(out, values[i]);
            }
            out += ']';
        }
        void undecoded() { }
    };

    // One CSV row; a list is a column per item.
    struct CsvWriter {
        std::string& out;
        std::size_t undecodedColumns;

        void time(const char*, std::int64_t micros) { appendUtcTimestamp(out, micros); }
        void text(const char*, std::string_view value)
        {
            out += ',';
            appendCsvField(out, value);
        }
        void number(const char*, std::uint64_t value)
        {
            out += ',';
            appendNumber(out, value);
        }
        void flag(const char*, bool value) { out += value ? ",1" : ",0"; }
        void bare(const char*, std::string_view value)
        {
            out += ',';
            out += value;
        }
        void bytes(const char*, const char*, const std::array<std::uint8_t, 4>& values)
        {
            for (const std::uint8_t value : values) {
                out += ',';
                appendNumber(out, value);
            }
        }
        void undecoded() { out.append(undecodedColumns, ','); }
    };

    // The CSV columns' names, from the same walk as the rows.
    struct CsvHeaderWriter {
        std::string header;
        std::size_t columns = 0;
        std::size_t columnsBeforeDecoded = 0;

        void column(std::string_view field)
        {
            if (columns++)
                header += ',';
            header += field;
        }
        void time(const char* field, std::int64_t) { column(field); }
        void text(const char* field, std::string_view) { column(field); }
        void number(const char* field, std::uint64_t) { column(field); }
        void flag(const char* field, bool)
        {
            column(field);
            columnsBeforeDecoded = columns;
        }
        void bare(const char* field, std::string_view) { column(field); }
        void bytes(const char*, const char* prefix, const std::array<std::uint8_t, 4>& values)
        {
            for (std::size_t i = 0; i < values.size(); ++i)
                column(std::string(prefix) + char('0' + i));
        }
        void undecoded() { }
    };

    // The header and the count of decoded columns, walked once over a
    // datagram that is decoded.
    const CsvHeaderWriter& csvLayout()
    {
        static const CsvHeaderWriter layout = [] {
            CsvHeaderWriter writer;
            const std::array<std::uint8_t, kDatagramSize> zeros {};
            walkStatusFields(writer, ReceivedDatagram { 0, {}, 0, zeros });
            return writer;
        }();
        return layout;
    }

} // namespace

std::string utcTimestamp(std::int64_t microsSinceEpoch)
{
    std::string out;
    appendUtcTimestamp(out, microsSinceEpoch);
    return out;
}

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            appendUnicodeEscape(out, c);
        } else {
            out += ch;
        }
    }
    out += '"';
}

void appendCsvField(std::string& out, std::string_view text)
{
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"')
            out += "\"\"";
        else if (c < 0x20 || c == 0x7F)
            appendUnicodeEscape(out, c);
        else
            out += ch;
    }
    out += '"';
}

void appendStatusJson(std::string& out, const ReceivedDatagram& datagram)
{
    JsonWriter writer { out };
    walkStatusFields(writer, datagram);
    out += "}\n";
}

std::string_view statusCsvHeader() { return csvLayout().header; }

void appendStatusCsv(std::string& out, const ReceivedDatagram& datagram)
{
    const CsvHeaderWriter& layout = csvLayout();
    CsvWriter writer { out, layout.columns - layout.columnsBeforeDecoded };
    walkStatusFields(writer, datagram);
    out += '\n';
}

} // namespace zuvezuz
