// SET EEPROM: opens the chosen port on first use, then sends the board's
// network settings from the entry fields as the 17-byte settings frame. The
// serial panel owns the port; this handler reads the fields.
#include "Unit1.h"

#include "number_text.h"
#include "settings_frame.h"

#include <QThread>

#include <array>
#include <optional>

namespace {

// The first field whose text is not a number, and why.
struct FieldFailure {
    std::size_t index = 0;
    QString reason;
};

// Converts the fields in the order they are read; the first failure, if any.
std::optional<FieldFailure> readSettingsFields(
    const std::array<QLineEdit*, 11>& fields, zuvezuz::EepromSettings& settings)
{
    std::array<std::int32_t, 11> values {};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        try {
            values[i] = zuvezuz::textToInt(fields[i]->text().toStdString());
        } catch (const zuvezuz::ConvertError& e) {
            return FieldFailure { i, QString::fromLocal8Bit(e.what()) };
        }
    }
    std::copy_n(values.begin(), 6, settings.mac.begin());
    std::copy_n(values.begin() + 6, 4, settings.ip.begin());
    settings.port = values[10];
    return std::nullopt;
}

} // namespace

zuvezuz::PortOpenResult TForm1::OpenSerialPort(const QString& name)
{
    return m_serialPanel->open(name);
}

zuvezuz::PortWriteResult TForm1::WriteSerial(const std::uint8_t* bytes, std::int32_t count)
{
    return m_serialPanel->write(std::span(bytes, std::size_t(count < 0 ? 0 : count)));
}

void TForm1::bSET_EEPROMClick(QObject*)
{
    zuvezuz::SerialPanel& panel = *m_serialPanel;
    panel.beginSend();
    Label10->repaintNow();
    // The board needs a moment after the operator's press; the window does
    // not respond meanwhile.
    QThread::msleep(1000);

    if (!panel.isOpen()) {
        if (!OpenSerialPort(panel.portChoice().chosenPortName()).ok) {
            // The box keeps its one text and gives the cause under it.
            panel.openFailed();
            return;
        }
        panel.startOpenedPort();
    }

    zuvezuz::EepromSettings settings;
    const std::array<QLineEdit*, 11> fields { edit_MAC_0, edit_MAC_1, edit_MAC_2, edit_MAC_3,
        edit_MAC_4, edit_MAC_5, edit_IP_0, edit_IP_1, edit_IP_2, edit_IP_3, edit_PortNumber };
    if (const std::optional<FieldFailure> failed = readSettingsFields(fields, settings)) {
        QLineEdit* field = fields[failed->index];
        // The box keeps its one text and names the field under it.
        dialogs().showMessageWithDetail(QStringLiteral("You must specify a value!"),
            field->accessibleName() + QStringLiteral(": ") + failed->reason);
        // It ends as a failed open does: the port is released, nothing is
        // being sent, and the operator may pick another port.
        panel.closeAfterFieldFailure();
        // No field's text changes: the operator is shown the one that failed.
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
    const zuvezuz::SettingsFrame frame = zuvezuz::encodeSettingsFrame(settings);
    // A failure has been shown with the port and its reason; a serial
    // message of an earlier press is outdated by a success.
    const bool written = WriteSerial(frame.data(), std::int32_t(frame.size())).ok();
    if (written)
        statusReport().clear(zuvezuz::StatusTopic::SerialPort);
    panel.endSend(written);
}
