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
    out += "{\"time\":\"";
    appendUtcTimestamp(out, datagram.receivedUs);
    out += "\",\"from\":";
    appendJsonString(out, datagram.fromIp);
    out += ",\"port\":";
    appendNumber(out, std::uint64_t(datagram.port));
    out += ",\"length\":";
    appendNumber(out, datagram.bytes.size());
    if (isOverLong(datagram)) {
        out += ",\"over_long\":true}\n";
        return;
    }
    const DecodedColumns c = decode(datagram.bytes);
    const StatusRecord& r = c.record;
    out += ",\"over_long\":false,\"outputs\":[";
    for (std::size_t i = 0; i < 4; ++i) {
        if (i)
            out += ',';
        appendNumber(out, r.outputs[i]);
    }
    out += "],\"inputs\":[";
    for (std::size_t i = 0; i < 4; ++i) {
        if (i)
            out += ',';
        appendNumber(out, r.inputs[i]);
    }
    out += "],\"adc\":";
    appendNumber(out, r.adcCount);
    out += ",\"volts\":";
    out += voltsOf(r.adcCount); // a JSON number: digits and a full stop
    out += ",\"plc_time\":";
    appendNumber(out, r.plcTime);
    out += ",\"days\":";
    appendNumber(out, c.time.days);
    out += ",\"hours\":";
    appendNumber(out, c.time.hours);
    out += ",\"minutes\":";
    appendNumber(out, c.time.minutes);
    out += ",\"seconds\":";
    appendNumber(out, c.time.seconds);
    out += ",\"error1\":";
    appendNumber(out, r.error1);
    out += ",\"error2\":";
    appendNumber(out, r.error2);
    out += ",\"control\":";
    appendNumber(out, r.control);
    out += ",\"text\":";
    appendJsonString(out, c.text);
    out += "}\n";
}

std::string_view statusCsvHeader()
{
    return "time,from,port,length,over_long,out0,out1,out2,out3,in0,in1,in2,in3,adc,volts,"
           "plc_time,days,hours,minutes,seconds,error1,error2,control,text";
}

void appendStatusCsv(std::string& out, const ReceivedDatagram& datagram)
{
    appendUtcTimestamp(out, datagram.receivedUs);
    out += ',';
    appendCsvField(out, datagram.fromIp);
    out += ',';
    appendNumber(out, std::uint64_t(datagram.port));
    out += ',';
    appendNumber(out, datagram.bytes.size());
    if (isOverLong(datagram)) {
        // over_long, then the 19 decoded columns left empty
        out += ",1";
        out.append(19, ',');
        out += '\n';
        return;
    }
    const DecodedColumns c = decode(datagram.bytes);
    const StatusRecord& r = c.record;
    out += ",0";
    for (const std::uint8_t value : r.outputs) {
        out += ',';
        appendNumber(out, value);
    }
    for (const std::uint8_t value : r.inputs) {
        out += ',';
        appendNumber(out, value);
    }
    out += ',';
    appendNumber(out, r.adcCount);
    out += ',';
    out += voltsOf(r.adcCount);
    for (const std::uint64_t value :
        { std::uint64_t(r.plcTime), std::uint64_t(c.time.days), std::uint64_t(c.time.hours),
            std::uint64_t(c.time.minutes), std::uint64_t(c.time.seconds), std::uint64_t(r.error1),
            std::uint64_t(r.error2), std::uint64_t(r.control) }) {
        out += ',';
        appendNumber(out, value);
    }
    out += ',';
    appendCsvField(out, c.text);
    out += '\n';
}

} // namespace zuvezuz
