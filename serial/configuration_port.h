#pragma once
// The board's configuration port as an object of its own: one serial device
// held exclusively at 9600 8N1 with DTR raised, the settings frame written to
// it, and the receive monitor, whose dump text, raw bytes, announcements,
// line errors and the loss of the device arrive as signals on the owner's
// thread. No widget, no dialog: the window and the command-line tool both
// drive it.

#include "RecThrd.h"
#include "dump_queue_ceiling.h"
#include "io_record.h"
#include "monitor_sink.h"
#include "serial_port.h"
#include "settings_frame.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>
#include <span>

namespace zuvezuz {

// The system's text for a port failure's code ("Device or resource busy").
[[nodiscard]] QString systemReason(int error);

// How an open ended. devicePath is the device tried (empty when the name
// names none); error is the system's code (port_error.h): no such device,
// no permission, no serial line, busy (held by another program), Invalid
// (line settings refused), NoDevice (a name that names no port).
struct PortOpenResult {
    bool ok = false;
    QString devicePath;
    int error = 0;
    [[nodiscard]] QString reason() const;
};

// How a write ended; `io` has the count and the system's code. deviceGone: the device
// vanished (the port has then been closed and deviceLost signalled).
struct PortWriteResult {
    serial::IoResult io;
    bool deviceGone = false;
    [[nodiscard]] bool ok() const { return !io.failed(); }
    [[nodiscard]] QString reason() const;
};

// Which completion events could be made (the window reports a missing one).
struct PortRecords {
    bool readEvent = false;
    bool writeEvent = false;
};

class ConfigurationPort final : public QObject, private MonitorSink {
    Q_OBJECT
public:
    explicit ConfigurationPort(QObject* parent = nullptr);
    ~ConfigurationPort() override;
    ConfigurationPort(const ConfigurationPort&) = delete;
    ConfigurationPort& operator=(const ConfigurationPort&) = delete;

    // The device a name stands for: "COM1".."COM4" (ZUVEZUZ_COMn overrides
    // them), any other text is taken as a path.
    [[nodiscard]] static QString devicePathFor(const QString& device);

    // Opens and configures a port by name only ("COM1".."COM4"; "ERROR" and
    // every other name fail with ENODEV). Requires !isOpen().
    PortOpenResult openPort(const QString& portName);
    // The same for "COM1".."COM4" or a device path.
    PortOpenResult open(const QString& device);

    // Makes the completion events of both records (once per open).
    PortRecords prepareRecords();
    // Starts the receive monitor on the open port; its results arrive as
    // signals, in order, on this object's thread.
    void startMonitor();

    [[nodiscard]] bool isOpen() const { return port_ != nullptr; }
    [[nodiscard]] const QString& devicePath() const { return devicePath_; }
    // The running monitor, null when none.
    [[nodiscard]] TReceiveThrd* monitor() const { return monitor_.get(); }
    // Dump characters read and not yet signalled, and how many may wait
    // before the monitor stops reading (about what this object's owner
    // showed in the last 100 ms; DumpQueueCeiling). Safe from any thread.
    [[nodiscard]] qsizetype queuedDumpCharacters() const;
    [[nodiscard]] qsizetype dumpCeiling() const;

    // Writes the bytes (all, unless the write time-out ends it short) and
    // returns at the end of the write. Line errors of a live port are
    // signalled as commError; a failure as writeFailed; a device that has
    // gone is closed and signalled as deviceLost, after writeFailed.
    PortWriteResult write(std::span<const std::uint8_t> bytes);
    PortWriteResult writeFrame(const SettingsFrame& frame) { return write(frame); }

    // Stops and joins the monitor, signals what it had read and not yet
    // handed over, then releases the device. A later open starts afresh.
    void close();
    // The window's close: the event mask cleared (ending the monitor's
    // wait), DTR dropped, both queues purged, the monitor stopped and
    // joined. Nothing is signalled from here on; the device stays held
    // until this object goes.
    void shutDown();

Q_SIGNALS:
    // Bytes received since the last signal and their dump text. A slow
    // receiver gets several blocks in one signal; nothing is lost. A
    // receiver slower than the line holds the line back instead: once about
    // 100 ms of its work waits, the monitor reads nothing until it has taken
    // some.
    void received(const QByteArray& bytes, const QString& dumpText);
    // The marker word VERSION was completed, after the dump of its bytes.
    void markerCompleted();
    // A value for the "<CE-%u>" box: a failure code or line error flags.
    void commError(quint32 value);
    void writeFailed(const QString& devicePath, int error);
    // The device hung up or vanished; the port is closed already.
    void deviceLost(const QString& devicePath, int error);

protected:
    void timerEvent(QTimerEvent* event) final;

private:
    struct Pending {
        enum class Kind { Received, Marker, CommError, Lost } kind;
        QByteArray bytes;
        QString dumpText;
        quint32 value = 0;
    };

    PortOpenResult adopt(std::unique_ptr<serial::SerialPort> port, const QString& path, int error);
    // MonitorSink, on the monitor's thread.
    void blockReceived(std::span<const std::uint8_t> bytes, std::string_view dumpText,
        int markerCompletions) final;
    void commErrorFound(std::uint32_t value) final;
    void deviceGone(int error) final;
    [[nodiscard]] bool hasRoom() final;
    void queue(Pending item); // with pendingLock_ held
    void postDelivery(); // with pendingLock_ held
    // On this object's thread: signals what is queued, in order.
    void deliverPending();
    void emitPending(Pending& item);
    // After `characters` of dump were signalled: lets a held monitor read again.
    void noteShown(qsizetype characters);
    void loseDevice(int error);
    void stopMonitor();

    serial::IoRecord writeRecord_;
    std::shared_ptr<serial::SerialPort> port_;
    serial::IoRecord readRecord_;
    QString devicePath_;
    bool delivering_ = false;
    bool shutDown_ = false;
    // Ticks while the line is busy: what arrives after a hand-over waits
    // for the next tick instead of waking this thread once per block.
    QBasicTimer handOverTick_;

    // What the owner shows in a while; on the owner's thread.
    DumpQueueCeiling shownPace_;

    mutable std::mutex pendingLock_;
    std::deque<Pending> pending_; // guarded by pendingLock_
    // A hand-over is posted or the tick is running: the monitor need not
    // post one. Guarded by pendingLock_.
    bool handOverScheduled_ = false;
    // A hand-over is posted and has not begun. Guarded by pendingLock_.
    bool deliveryPosted_ = false;
    // Dump characters queued since the last hand-over began. Guarded by
    // pendingLock_.
    qsizetype pendingChars_ = 0;
    // Dump characters read and not yet signalled (queued, or in the batch
    // being handed over), their ceiling, and whether the monitor was told
    // there is no room. Guarded by pendingLock_.
    qsizetype queuedChars_ = 0;
    qsizetype ceilingChars_ = DumpQueueCeiling::kLeastCharacters;
    bool monitorHeld_ = false;
    bool accepting_ = false; // guarded by pendingLock_

    // Declared last: it ends (stopped and joined) before the port and the
    // records go.
    std::unique_ptr<TReceiveThrd> monitor_;
};

} // namespace zuvezuz
