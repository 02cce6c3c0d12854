// The window's side of the configuration port's events: the dump into
// Memo1, the announcement in Label10, the boxes, and the port's end
// (lost, or closed by the operator).
#include "Unit1.h"

#include "comm_error_text.h"
#include "receive_block.h"
#include "serial_trace.h"

void TForm1::bindSerialPortEvents()
{
    using zuvezuz::ConfigurationPort;
    connect(hComm.get(), &ConfigurationPort::received, this,
        [this](const QByteArray&, const QString& dumpText) { Memo1->appendText(dumpText); });
    connect(hComm.get(), &ConfigurationPort::markerCompleted, this,
        [this] { setLabel10(QString::fromLatin1(zuvezuz::kEepromLoadedText)); });
    connect(hComm.get(), &ConfigurationPort::commError, this, [this](quint32 value) {
        dialogs().showMessage(QString::fromStdString(zuvezuz::commErrorText(value)));
    });
    connect(hComm.get(), &ConfigurationPort::writeFailed, this, &TForm1::serialWriteFailed);
    connect(hComm.get(), &ConfigurationPort::deviceLost, this, &TForm1::serialPortLost);
}

void TForm1::serialWriteFailed(const QString& devicePath, int error)
{
    const QString text = QStringLiteral("%1 (%2): write failed: %3")
                             .arg(m_serialPortName, devicePath, zuvezuz::systemReason(error));
    qCWarning(zuvezuz::serial::lcSerialTrace, "%s", qUtf8Printable(text));
    statusReport().set(zuvezuz::StatusTopic::SerialPort, text);
    dialogs().showMessage(text);
}

void TForm1::serialPortLost(const QString& devicePath, int error)
{
    const QString text = QStringLiteral("%1 (%2) lost: %3")
                             .arg(m_serialPortName, devicePath, zuvezuz::systemReason(error));
    qCWarning(zuvezuz::serial::lcSerialTrace, "%s", qUtf8Printable(text));
    // It holds until the port opens again; the bar announces it.
    statusReport().set(zuvezuz::StatusTopic::SerialDevice, text);
    serialPortEnded(text);
}

void TForm1::serialPortEnded(const QString& line)
{
    // Back to the Closed state: the next press opens the chosen port afresh.
    ReceiveThrd = nullptr;
    RadioGroup1->setEnabled(true);
    // A line of its own: the dump of a later open starts on the next one.
    const bool atLineStart = Memo1->textLength() == 0 || Memo1->endsWithLineBreak();
    Memo1->appendText(
        (atLineStart ? QString() : QStringLiteral("\r\n")) + line + QStringLiteral("\r\n"));
}
