// A status datagram from the board: its values into the displays, one line
// into the datagram log.
#include "Unit1.h"

#include "datagram_log.h"
#include "decimal_separator.h"
#include "status_datagram.h"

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

QString answerAnnouncement(const zuvezuz::BoardStatus& status)
{
    const zuvezuz::StatusTexts texts
        = zuvezuz::statusTexts(status.record, zuvezuz::decimalSeparator().toStdString());
    return QStringLiteral("Answer from %1: ADC %2, %3 V")
        .arg(QString::fromStdString(status.senderText()), QString::fromStdString(texts.adcCount),
            QString::fromStdString(texts.volts));
}

void TForm1::NMUDP1DataReceived(const zuvezuz::BoardStatus& status)
{
    // The receive buffer holds 80 bytes: a longer datagram is not read.
    if (status.overLong) {
        Memo3->appendLine(QString::fromLatin1(
            zuvezuz::kBufferTooSmallLine.data(), qsizetype(zuvezuz::kBufferTooSmallLine.size())));
        return;
    }
    // Kept on one board: the others' datagrams are logged, not shown.
    if (!m_shownBoard->take(status)) {
        Memo3->appendLine(QString::fromStdString(status.logLine()));
        return;
    }
    // A short datagram was decoded from fresh zeros: nothing of an earlier one shows.
    const zuvezuz::StatusTexts texts
        = zuvezuz::statusTexts(status.record, zuvezuz::decimalSeparator().toStdString());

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

    Memo3->appendLine(QString::fromStdString(status.logLine()));
}
