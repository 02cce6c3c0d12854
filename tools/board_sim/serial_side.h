#pragma once
// The simulated board's serial configuration port: takes 17-byte settings
// frames and answers with text that names its VERSION and the settings it
// took, as the board does once they are in its EEPROM.

#include "settings_frame.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>
#include <optional>

class QCommandLineParser;

namespace zuvezuz::serial {
class RawLine;
}

namespace zuvezuz::sim {

struct SerialSideSettings {
    // A serial device or pseudo-terminal to open; "pty" makes a new
    // pseudo-terminal pair and serves its master side. Empty: no serial side.
    QString device;
};

class SerialSide final : public QObject {
    Q_OBJECT
public:
    explicit SerialSide(const SerialSideSettings& settings, QObject* parent = nullptr);
    ~SerialSide() override;

    static void addOptions(QCommandLineParser& parser);
    [[nodiscard]] static std::optional<SerialSideSettings> settingsFrom(
        const QCommandLineParser& parser, QString& error);

    // Opens the device (or makes the pseudo-terminal) and starts listening.
    [[nodiscard]] bool start(QString& error);

    // The path the program should open: the device, or the new slave.
    [[nodiscard]] const QString& programSidePath() const { return m_programSidePath; }
    [[nodiscard]] int framesTaken() const { return m_framesTaken; }

    // The answer to a frame, as the board words it.
    [[nodiscard]] static QByteArray answerFor(const EepromSettings& settings);

Q_SIGNALS:
    void frameTaken(int count);

private:
    void readLine();

    SerialSideSettings m_settings;
    std::unique_ptr<serial::RawLine> m_line;
    QString m_programSidePath;
    std::unique_ptr<QSocketNotifier> m_notifier;
    SettingsFrame m_frame {};
    std::size_t m_frameFill = 0;
    QElapsedTimer m_sinceLastByte;
    int m_framesTaken = 0;
};

} // namespace zuvezuz::sim
