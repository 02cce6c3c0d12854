// TForm1's serial link: the port's create and close steps, the open and the
// block write, and the receive monitor's start and end.
#include "Unit1.h"

#include "open_serial.h"
#include "port_choice.h"
#include "port_names.h"
#include "serial_monitor_view.h"
#include "write_serial.h"

#include <QRadioButton>

void TForm1::resetSerialPort()
{
    hComm = nullptr;
    // Each choice's tool tip names the device it opens, so an operator can
    // tell which adapter COM1 is on this machine.
    for (int index = 0; index < 4; ++index)
        if (QRadioButton* choice = RadioGroup1->button(index))
            choice->setToolTip(QString::fromStdString(
                zuvezuz::serial::devicePathForPort(zuvezuz::portNameForChoice(index))
                    .value_or("")));
}

bool TForm1::OpenSerialPort(const QString& name)
{
    hComm = zuvezuz::openConfiguredPort(name.toStdString());
    return hComm != nullptr;
}

bool TForm1::WriteSerial(const std::uint8_t* bytes, std::int32_t count)
{
    return zuvezuz::writeSerialBlock(*hComm, &WRITE_OS, bytes, count,
        [this](const std::string& text) { dialogs().showMessage(QString::fromStdString(text)); });
}

void TForm1::startReceiveMonitor()
{
    if (!m_serialMonitorView)
        m_serialMonitorView = std::make_unique<zuvezuz::SerialMonitorView>(*this);
    m_receiveMonitor = std::make_unique<zuvezuz::ReceiveMonitorRun>(
        hComm, READ_OS, *m_serialMonitorView, ReceiveThrd);
}

void TForm1::closeSerialPortAfterFieldFailure()
{
    // The monitor started with this port ends first (showing what it has
    // read), and its events go with it: a later press opens the port anew
    // with fresh events and a fresh monitor, and no monitor ever touches a
    // closed descriptor.
    if (m_receiveMonitor) {
        m_receiveMonitor->endServing();
        m_receiveMonitor.reset();
    }
    READ_OS.event.reset();
    WRITE_OS.event.reset();
    if (hComm)
        hComm->close();
    hComm = nullptr;
}

void TForm1::tearDownSerialPort()
{
    if (hComm) {
        // Ends the monitor's wait, drops DTR and aborts whatever is pending.
        hComm->setEventMask(0);
        hComm->setDtr(false);
        hComm->purge();
    }
    // The monitor must be done with the port, its record and the window
    // before the events are closed and the window goes; the crossing is
    // closed first, so a step it is waiting on cannot hold the join up.
    if (m_receiveMonitor)
        m_receiveMonitor->endForClose();
    READ_OS.event.reset();
    WRITE_OS.event.reset();
}
