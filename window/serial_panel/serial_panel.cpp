#include "serial_panel/serial_panel.h"

#include "comm_error_text.h"
#include "radio_group.h"
#include "receive_block.h"
#include "serial_trace.h"

#include <QPointer>

namespace zuvezuz {

SerialPanel::SerialPanel(RadioGroup& portChoice, QWidget& window, QObject* parent)
    : QObject(parent), hComm(std::make_unique<ConfigurationPort>()),
      m_chooser(
          std::make_unique<PortChooser>(portChoice, window, [this] { return hComm->isOpen(); }))
{
    bindPortEvents();
    connect(m_chooser.get(), &PortChooser::closePortRequested, this, &SerialPanel::closePort);
    connect(m_chooser.get(), &PortChooser::devicePathWanted, this, &SerialPanel::devicePathWanted);
    connect(m_chooser.get(), &PortChooser::message, this, &SerialPanel::message);
}

SerialPanel::~SerialPanel() = default;

void SerialPanel::bindPortEvents()
{
    ConfigurationPort* port = hComm.get();
    connect(port, &ConfigurationPort::received, this, &SerialPanel::received);
    connect(port, &ConfigurationPort::markerCompleted, this,
        [this] { Q_EMIT captionChanged(QString::fromLatin1(kEepromLoadedText)); });
    connect(port, &ConfigurationPort::commError, this,
        [this](quint32 value) { Q_EMIT message(QString::fromStdString(commErrorText(value))); });
    connect(port, &ConfigurationPort::writeFailed, this, &SerialPanel::writeFailed);
    connect(port, &ConfigurationPort::deviceLost, this, &SerialPanel::deviceLost);
}

void SerialPanel::beginSend()
{
    m_chooser->choice().setEnabled(false);
    Q_EMIT captionChanged(QStringLiteral("Sending data"));
}

PortOpenResult SerialPanel::open(const QString& name)
{
    // The choice's device as picked, remembered or set by ZUVEZUZ_COMn; a
    // name that is no choice ("ERROR") opens nothing.
    const std::optional<std::string> chosen = m_chooser->devices().devicePath(name.toStdString());
    const PortOpenResult result
        = chosen ? hComm->open(QString::fromStdString(*chosen)) : hComm->openPort(name);
    m_portName = name;
    if (result.ok) {
        m_openProblem.clear();
        Q_EMIT portCondition(QString());
        Q_EMIT deviceCondition(QString());
        return result;
    }
    // The box keeps its one text; the bar and the log say what failed.
    const QString device
        = result.devicePath.isEmpty() ? QStringLiteral("no device") : result.devicePath;
    m_openProblem = QStringLiteral("%1 (%2): %3").arg(name, device, result.reason());
    qCWarning(serial::lcSerialTrace, "open %s", qUtf8Printable(m_openProblem));
    Q_EMIT portCondition(m_openProblem);
    return result;
}

void SerialPanel::openFailed()
{
    Q_EMIT messageWithDetail(QStringLiteral("INIT SERIAL PORT ERROR!"), m_openProblem);
    // Nothing is being sent, and the operator may pick another port.
    Q_EMIT captionRestored();
    m_chooser->choice().setEnabled(true);
}

void SerialPanel::startOpenedPort()
{
    Q_EMIT message(m_portName + QStringLiteral(" Init OK"));
    const PortRecords records = hComm->prepareRecords();
    if (!records.readEvent)
        Q_EMIT message(QStringLiteral("ERROR READ_OS"));
    if (!records.writeEvent)
        Q_EMIT message(QStringLiteral("ERROR WRITE_OS"));
    hComm->startMonitor();
    Q_EMIT monitorChanged(hComm->monitor());
}

PortWriteResult SerialPanel::write(std::span<const std::uint8_t> bytes)
{
    return hComm->write(bytes);
}

void SerialPanel::endSend(bool written)
{
    if (written)
        Q_EMIT captionChanged(QStringLiteral("Data send."));
    else
        Q_EMIT captionRestored();
}

void SerialPanel::closeAfterFieldFailure()
{
    // The monitor started with this port ends first (what it has read is
    // shown), and its events go with it: a later press opens the port anew
    // with fresh events and a fresh monitor.
    Q_EMIT monitorChanged(nullptr);
    hComm->close();
    // It ends as a failed open does: nothing is being sent, and the operator
    // may pick another port.
    Q_EMIT captionRestored();
    m_chooser->choice().setEnabled(true);
}

void SerialPanel::closePort()
{
    if (!hComm->isOpen())
        return;
    const QString line = QStringLiteral("%1 (%2) closed").arg(m_portName, hComm->devicePath());
    Q_EMIT monitorChanged(nullptr);
    // What the monitor had read is shown before the line that says so.
    const QPointer<SerialPanel> alive(this);
    hComm->close();
    if (!alive)
        return;
    qCInfo(serial::lcSerialTrace, "%s", qUtf8Printable(line));
    Q_EMIT portCondition(QString());
    ended(line);
}

void SerialPanel::shutDown()
{
    // Ends the monitor's wait, drops DTR, aborts whatever is pending, then
    // joins the monitor: nothing it read afterwards reaches the window.
    hComm->shutDown();
}

void SerialPanel::writeFailed(const QString& devicePath, int error)
{
    const QString text = QStringLiteral("%1 (%2): write failed: %3")
                             .arg(m_portName, devicePath, systemReason(error));
    qCWarning(serial::lcSerialTrace, "%s", qUtf8Printable(text));
    Q_EMIT portCondition(text);
    Q_EMIT message(text);
}

void SerialPanel::deviceLost(const QString& devicePath, int error)
{
    const QString text
        = QStringLiteral("%1 (%2) lost: %3").arg(m_portName, devicePath, systemReason(error));
    qCWarning(serial::lcSerialTrace, "%s", qUtf8Printable(text));
    // It holds until the port opens again.
    Q_EMIT deviceCondition(text);
    ended(text);
}

void SerialPanel::ended(const QString& line)
{
    // Back to the Closed state: the next press opens the chosen port afresh.
    Q_EMIT monitorChanged(nullptr);
    m_chooser->choice().setEnabled(true);
    Q_EMIT portEnded(line);
}

} // namespace zuvezuz
