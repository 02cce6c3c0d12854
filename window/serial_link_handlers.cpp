// TForm1's serial link: the port object's create and close steps, the open
// and the block write, the receive monitor's start, and the port's closing
// on the field-failure path.
#include "Unit1.h"

#include "announcer.h"
#include "serial_trace.h"

void TForm1::resetSerialPort()
{
    if (!hComm) {
        hComm = std::make_unique<zuvezuz::ConfigurationPort>();
        bindSerialPortEvents();
    }
    m_label10Stored = Label10->caption();
    showPortDevices();
}

zuvezuz::PortOpenResult TForm1::OpenSerialPort(const QString& name)
{
    // The choice's device as picked, remembered or set by ZUVEZUZ_COMn; a
    // name that is no choice ("ERROR") opens nothing.
    const std::optional<std::string> chosen = m_portDevices.devicePath(name.toStdString());
    const zuvezuz::PortOpenResult result
        = chosen ? hComm->open(QString::fromStdString(*chosen)) : hComm->openPort(name);
    m_serialPortName = name;
    if (result.ok) {
        statusReport().clear(zuvezuz::StatusTopic::SerialPort);
        statusReport().clear(zuvezuz::StatusTopic::SerialDevice);
        return result;
    }
    // The box keeps its one text; the bar and the log say what failed.
    const QString device
        = result.devicePath.isEmpty() ? QStringLiteral("no device") : result.devicePath;
    const QString text = QStringLiteral("%1 (%2): %3").arg(name, device, result.reason());
    qCWarning(zuvezuz::serial::lcSerialTrace, "open %s", qUtf8Printable(text));
    statusReport().set(zuvezuz::StatusTopic::SerialPort, text);
    return result;
}

zuvezuz::PortWriteResult TForm1::WriteSerial(const std::uint8_t* bytes, std::int32_t count)
{
    return hComm->write(std::span(bytes, std::size_t(count < 0 ? 0 : count)));
}

void TForm1::setLabel10(const QString& caption)
{
    Label10->setCaption(caption);
    const QString source = Label10->objectName();
    if (caption == m_label10Stored)
        statusReport().announcer().withdraw(source);
    else
        statusReport().announcer().announce(source, caption);
}

void TForm1::startReceiveMonitor()
{
    hComm->startMonitor();
    ReceiveThrd = hComm->monitor();
}

void TForm1::closeSerialPortAfterFieldFailure()
{
    // The monitor started with this port ends first (what it has read is
    // shown), and its events go with it: a later press opens the port anew
    // with fresh events and a fresh monitor.
    ReceiveThrd = nullptr;
    hComm->close();
}

void TForm1::tearDownSerialPort()
{
    // Ends the monitor's wait, drops DTR, aborts whatever is pending, then
    // joins the monitor: nothing it read afterwards reaches the window.
    if (hComm)
        hComm->shutDown();
}
