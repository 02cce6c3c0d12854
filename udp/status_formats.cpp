#include "status_formats.h"

#include "command_datagram.h"
#include "datagram_log.h"
#include "number_text.h"
#include "status_datagram.h"

#include <array>
#include <charconv>
#include <chrono>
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
            // Calendar arithmetic, not the C library's gmtime_r, which Windows lacks.
            namespace chrono = std::chrono;
            const chrono::sys_seconds whole { chrono::seconds { seconds } };
            const chrono::sys_days day = chrono::floor<chrono::days>(whole);
            const chrono::year_month_day date { day };
            const chrono::hh_mm_ss<chrono::seconds> timeOfDay { whole - day };
            cachedPrefix.clear();
            appendNumber(cachedPrefix, std::uint64_t(int(date.year())));
            cachedPrefix += '-';
            appendTwoDigits(cachedPrefix, int(unsigned(date.month())));
            cachedPrefix += '-';
            appendTwoDigits(cachedPrefix, int(unsigned(date.day())));
            cachedPrefix += 'T';
            appendTwoDigits(cachedPrefix, int(timeOfDay.hours().count()));
            cachedPrefix += ':';
            appendTwoDigits(cachedPrefix, int(timeOfDay.minutes().count()));
            cachedPrefix += ':';
            appendTwoDigits(cachedPrefix, int(timeOfDay.seconds().count()));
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

    // "<open>a,b,c,d<close>" in one append (no close for '\0'): a character
    // at a time would cost more than the numbers.
    void appendByteList(
        std::string& out, const std::array<std::uint8_t, 4>& values, char open, char close)
    {
        char text[4 * 4 + 2];
        char* end = text;
        *end++ = open;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i)
                *end++ = ',';
            end = std::to_chars(end, text + sizeof text, values[i]).ptr;
        }
        if (close != '\0')
            *end++ = close;
        out.append(text, std::size_t(end - text));
    }

    // A field's name, with its JSON key (,"name":) made from it at compile
    // time: the keys are most of a JSON line's appends.
    template <std::size_t N> struct Field {
        char key[N + 3] {};

        consteval Field(const char (&name)[N])
        {
            key[0] = ',';
            key[1] = '"';
            for (std::size_t i = 0; i + 1 < N; ++i)
                key[2 + i] = name[i];
            key[N + 1] = '"';
            key[N + 2] = ':';
        }
        [[nodiscard]] constexpr std::string_view name() const { return { key + 2, N - 1 }; }
        [[nodiscard]] constexpr std::string_view jsonKey() const { return { key, N + 3 }; }
    };

    // The fields of one status line, in the order of the CSV columns. A
    // writer says how each kind of field is written; the decoded fields of an
    // over-long datagram are left out, and a writer is told where they would
    // have been (CSV keeps their columns, empty).
    template <typename Writer> void walkStatusFields(Writer& out, const ReceivedDatagram& datagram)
    {
        out.time(Field("time"), datagram.receivedUs);
        out.text(Field("from"), datagram.fromIp);
        out.number(Field("port"), std::uint64_t(datagram.port));
        out.number(Field("length"), datagram.bytes.size());
        const bool overLong = isOverLong(datagram);
        out.flag(Field("over_long"), overLong);
        if (overLong) {
            out.undecoded();
            return;
        }
        const DecodedColumns c = decode(datagram.bytes);
        const StatusRecord& r = c.record;
        out.bytes(Field("outputs"), "out", r.outputs);
        out.bytes(Field("inputs"), "in", r.inputs);
        out.number(Field("adc"), r.adcCount);
        out.bare(Field("volts"), voltsOf(r.adcCount)); // a number: digits and a full stop
        out.number(Field("plc_time"), r.plcTime);
        out.number(Field("days"), c.time.days);
        out.number(Field("hours"), c.time.hours);
        out.number(Field("minutes"), c.time.minutes);
        out.number(Field("seconds"), c.time.seconds);
        out.number(Field("error1"), r.error1);
        out.number(Field("error2"), r.error2);
        out.number(Field("control"), r.control);
        out.text(Field("text"), c.text);
    }

    // One JSON object: every field named, the outputs and inputs as lists.
    struct JsonWriter {
        std::string& out;

        template <std::size_t N> void time(const Field<N>& field, std::int64_t micros)
        {
            out += '{';
            out += field.jsonKey().substr(1);
            out += '"';
            appendUtcTimestamp(out, micros);
            out += '"';
        }
        template <std::size_t N> void text(const Field<N>& field, std::string_view value)
        {
            out += field.jsonKey();
            appendJsonString(out, value);
        }
        template <std::size_t N> void number(const Field<N>& field, std::uint64_t value)
        {
            out += field.jsonKey();
            appendNumber(out, value);
        }
        template <std::size_t N> void flag(const Field<N>& field, bool value)
        {
            out += field.jsonKey();
            out += value ? "true" : "false";
        }
        template <std::size_t N> void bare(const Field<N>& field, std::string_view value)
        {
            out += field.jsonKey();
            out += value;
        }
        template <std::size_t N>
        void bytes(
            const Field<N>& field, std::string_view, const std::array<std::uint8_t, 4>& values)
        {
            out += field.jsonKey();
            appendByteList(out, values, '[', ']');
        }
        void undecoded() { }
    };

    // One CSV row; a list is a column per item.
    struct CsvWriter {
        std::string& out;
        std::size_t undecodedColumns;

        template <std::size_t N> void time(const Field<N>&, std::int64_t micros)
        {
            appendUtcTimestamp(out, micros);
        }
        template <std::size_t N> void text(const Field<N>&, std::string_view value)
        {
            out += ',';
            appendCsvField(out, value);
        }
        template <std::size_t N> void number(const Field<N>&, std::uint64_t value)
        {
            out += ',';
            appendNumber(out, value);
        }
        template <std::size_t N> void flag(const Field<N>&, bool value)
        {
            out += value ? ",1" : ",0";
        }
        template <std::size_t N> void bare(const Field<N>&, std::string_view value)
        {
            out += ',';
            out += value;
        }
        template <std::size_t N>
        void bytes(const Field<N>&, std::string_view, const std::array<std::uint8_t, 4>& values)
        {
            appendByteList(out, values, ',', '\0');
        }
        void undecoded() { out.append(undecodedColumns, ','); }
    };

    // The CSV columns' names, from the same walk as the rows.
    struct CsvHeaderWriter {
        std::string header;
        std::size_t columns = 0;
        std::size_t columnsBeforeDecoded = 0;

        void column(std::string_view name)
        {
            if (columns++)
                header += ',';
            header += name;
        }
        template <std::size_t N> void time(const Field<N>& field, std::int64_t)
        {
            column(field.name());
        }
        template <std::size_t N> void text(const Field<N>& field, std::string_view)
        {
            column(field.name());
        }
        template <std::size_t N> void number(const Field<N>& field, std::uint64_t)
        {
            column(field.name());
        }
        template <std::size_t N> void flag(const Field<N>& field, bool)
        {
            column(field.name());
            columnsBeforeDecoded = columns;
        }
        template <std::size_t N> void bare(const Field<N>& field, std::string_view)
        {
            column(field.name());
        }
        template <std::size_t N>
        void bytes(
            const Field<N>&, std::string_view prefix, const std::array<std::uint8_t, 4>& values)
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
