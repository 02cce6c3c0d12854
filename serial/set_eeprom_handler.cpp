// SET EEPROM: opens the chosen port on first use, then sends the board's
// network settings from the entry fields as the 17-byte settings frame.
#include "Unit1.h"

#include "number_text.h"
#include "port_choice.h"
#include "settings_frame.h"

#include <QThread>

#include <array>

namespace {

// Converts the fields in the order they are read; false at the first text
// that is not a number.
bool readSettingsFields(
    const std::array<const QLineEdit*, 11>& fields, zuvezuz::EepromSettings& settings)
{
    std::array<std::int32_t, 11> values {};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        try {
            values[i] = zuvezuz::textToInt(fields[i]->text().toStdString());
        } catch (const zuvezuz::ConvertError&) {
            return false;
        }
    }
    std::copy_n(values.begin(), 6, settings.mac.begin());
    std::copy_n(values.begin() + 6, 4, settings.ip.begin());
    settings.port = values[10];
    return true;
}

} // namespace

void TForm1::bSET_EEPROMClick(QObject*)
{
    RadioGroup1->setEnabled(false);
    Label10->setCaption(QStringLiteral("Sending data"));
    Label10->repaintNow();
    // The board needs a moment after the operator's press; the window does
    // not respond meanwhile.
    QThread::msleep(1000);

    if (!hComm) {
        const QString name
            = QString::fromStdString(zuvezuz::portNameForChoice(RadioGroup1->itemIndex()));
        if (!OpenSerialPort(name)) {
            dialogs().showMessage(QStringLiteral("INIT SERIAL PORT ERROR!"));
            return;
        }
        dialogs().showMessage(name + QStringLiteral(" Init OK"));
        WRITE_OS.offset = 0;
        WRITE_OS.offsetHigh = 0;
        READ_OS.offset = 0;
        READ_OS.offsetHigh = 0;
        READ_OS.event = zuvezuz::serial::CompletionEvent::create();
        if (!READ_OS.event)
            dialogs().showMessage(QStringLiteral("ERROR READ_OS"));
        WRITE_OS.event = zuvezuz::serial::CompletionEvent::create();
        if (!WRITE_OS.event) {
            dialogs().showMessage(QStringLiteral("ERROR WRITE_OS"));
            READ_OS.event.reset();
        }
        startReceiveMonitor();
    }

    zuvezuz::EepromSettings settings;
    const std::array<const QLineEdit*, 11> fields { edit_MAC_0, edit_MAC_1, edit_MAC_2, edit_MAC_3,
        edit_MAC_4, edit_MAC_5, edit_IP_0, edit_IP_1, edit_IP_2, edit_IP_3, edit_PortNumber };
    if (!readSettingsFields(fields, settings)) {
        dialogs().showMessage(QStringLiteral("You must specify a value!"));
        // Always this field, whichever one failed.
        edit_MAC_0->setText(QStringLiteral("0"));
        closeSerialPortAfterFieldFailure();
        return;
    }
    const zuvezuz::SettingsFrame frame = zuvezuz::encodeSettingsFrame(settings);
    WriteSerial(frame.data(), std::int32_t(frame.size()));
    Label10->setCaption(QStringLiteral("Data send."));
}
