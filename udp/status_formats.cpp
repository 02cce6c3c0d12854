#include "status_formats.h"

#include "command_datagram.h"
#include "datagram_log.h"
#include "number_text.h"
#include "status_datagram.h"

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

    // The decoded fields in the order of the CSV header; each a number except
    // volts, which is the text the window shows (always with a full stop).
    struct DecodedColumns {
        StatusRecord record;
        StatusTexts texts;
        std::string text;
    };

    DecodedColumns decode(std::span<const std::uint8_t> bytes)
    {
        DecodedColumns columns;
        columns.record = decodeStatusDatagram(bytes);
        columns.texts = statusTexts(columns.record, ".");
        columns.text = datagramText(bytes);
        return columns;
    }

    bool isOverLong(const ReceivedDatagram& datagram)
    {
        return datagram.bytes.size() > kDatagramSize;
    }

} // namespace

std::string utcTimestamp(std::int64_t microsSinceEpoch)
{
    std::int64_t seconds = microsSinceEpoch / 1000000;
    std::int64_t micros = microsSinceEpoch % 1000000;
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm parts {};
    gmtime_r(&whole, &parts);
    std::string out;
    out.reserve(27);
    out += intToText(parts.tm_year + 1900);
    out += '-';
    appendTwoDigits(out, parts.tm_mon + 1);
    out += '-';
    appendTwoDigits(out, parts.tm_mday);
    out += 'T';
    appendTwoDigits(out, parts.tm_hour);
    out += ':';
    appendTwoDigits(out, parts.tm_min);
    out += ':';
    appendTwoDigits(out, parts.tm_sec);
    out += '.';
    std::string fraction = intToText(micros);
    out.append(6 - fraction.size(), '0');
    out += fraction;
    out += 'Z';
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
    out += utcTimestamp(datagram.receivedUs);
    out += "\",\"from\":";
    appendJsonString(out, datagram.fromIp);
    out += ",\"port\":";
    out += intToText(datagram.port);
    out += ",\"length\":";
    out += intToText(static_cast<std::int64_t>(datagram.bytes.size()));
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
        out += intToText(r.outputs[i]);
    }
    out += "],\"inputs\":[";
    for (std::size_t i = 0; i < 4; ++i) {
        if (i)
            out += ',';
        out += intToText(r.inputs[i]);
    }
    out += "],\"adc\":";
    out += c.texts.adcCount;
    out += ",\"volts\":";
    appendJsonString(out, c.texts.volts);
    out += ",\"plc_time\":";
    out += intToText(r.plcTime);
    out += ",\"days\":";
    out += c.texts.days;
    out += ",\"hours\":";
    out += c.texts.hours;
    out += ",\"minutes\":";
    out += c.texts.minutes;
    out += ",\"seconds\":";
    out += c.texts.seconds;
    out += ",\"error1\":";
    out += c.texts.error1;
    out += ",\"error2\":";
    out += c.texts.error2;
    out += ",\"control\":";
    out += c.texts.control;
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
    out += utcTimestamp(datagram.receivedUs);
    out += ',';
    appendCsvField(out, datagram.fromIp);
    out += ',';
    out += intToText(datagram.port);
    out += ',';
    out += intToText(static_cast<std::int64_t>(datagram.bytes.size()));
    if (isOverLong(datagram)) {
        // over_long, then the 19 decoded columns left empty
        out += ",1";
        out.append(19, ',');
        out += '\n';
        return;
    }
    const DecodedColumns c = decode(datagram.bytes);
    out += ",0";
    for (const auto& text : c.texts.outputs) {
        out += ',';
        out += text;
    }
    for (const auto& text : c.texts.inputs) {
        out += ',';
        out += text;
    }
    for (const std::string* text : { &c.texts.adcCount, &c.texts.volts }) {
        out += ',';
        out += *text;
    }
    out += ',';
    out += intToText(c.record.plcTime);
    for (const std::string* text : { &c.texts.days, &c.texts.hours, &c.texts.minutes,
             &c.texts.seconds, &c.texts.error1, &c.texts.error2, &c.texts.control }) {
        out += ',';
        out += *text;
    }
    out += ',';
    appendCsvField(out, c.text);
    out += '\n';
}

} // namespace zuvezuz
