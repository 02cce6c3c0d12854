// A status datagram from the board: its values into the displays, one line
// into the datagram log.
#include "Unit1.h"

#include "datagram_log.h"
#include "decimal_separator.h"
#include "status_datagram.h"

#include <array>

namespace {

// Most captions repeat from one datagram to the next: an unchanged one
// costs a comparison, not a new string.
void setCaptionText(zuvezuz::Label* label, const std::string& text)
{
    const QUtf8StringView shown(text.data(), qsizetype(text.size()));
    if (!QAnyStringView::equal(label->caption(), shown))
        label->setCaption(shown.toString());
}

} // namespace

void TForm1::NMUDP1DataReceived(QObject*, int NumberBytes, const QString& FromIP, int Port)
{
    // Checked before anything is read: the receive buffer holds 80 bytes.
    if (NumberBytes > int(zuvezuz::kDatagramSize)) {
        Memo3->appendLine(QString::fromLatin1(
            zuvezuz::kBufferTooSmallLine.data(), qsizetype(zuvezuz::kBufferTooSmallLine.size())));
        return;
    }
    // Fresh zeros for every datagram: nothing of an earlier one can show.
    std::array<char, zuvezuz::kDatagramSize> buffer {};
    const int received = NMUDP1->ReadBuffer(buffer);
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(buffer.data()), std::size_t(received));

    const zuvezuz::StatusRecord record = zuvezuz::decodeStatusDatagram(bytes);
    const zuvezuz::StatusTexts texts
        = zuvezuz::statusTexts(record, zuvezuz::decimalSeparator().toStdString());

    setCaptionText(Label1, texts.outputs[0]);
    setCaptionText(Label2, texts.outputs[1]);
    setCaptionText(Label3, texts.outputs[2]);
    setCaptionText(Label4, texts.outputs[3]);
    setCaptionText(Label5, texts.inputs[0]);
    setCaptionText(Label6, texts.inputs[1]);
    setCaptionText(Label7, texts.inputs[2]);
    setCaptionText(Label8, texts.inputs[3]);
    setCaptionText(Label9, texts.adcCount);
    setCaptionText(Label17, texts.volts);
    setCaptionText(Label35, texts.seconds);
    setCaptionText(Label36, texts.minutes);
    setCaptionText(Label37, texts.hours);
    setCaptionText(Label38, texts.days);
    setCaptionText(Label12, texts.error1);
    setCaptionText(Label32, texts.error2);
    setCaptionText(Label43, texts.control);

    Memo3->appendLine(QString::fromStdString(
        zuvezuz::datagramLogLine(FromIP.toStdString(), Port, NumberBytes, bytes)));
}
