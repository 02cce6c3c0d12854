#include "configuration_port.h"

#include "comm_error_text.h"
#include "open_serial.h"
#include "port_error.h"
#include "port_names.h"
#include "write_serial.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>

namespace zuvezuz {

QString systemReason(int error) { return QString::fromLocal8Bit(systemReasonText(error)); }

QString PortOpenResult::reason() const { return systemReason(error); }

QString PortWriteResult::reason() const
{
    return QString::fromLocal8Bit(writeFailureText(io.error));
}

ConfigurationPort::ConfigurationPort(QObject* parent) : QObject(parent) { }

ConfigurationPort::~ConfigurationPort()
{
    shutDown();
    monitor_.reset();
    if (port_)
        port_->close();
}

QString ConfigurationPort::devicePathFor(const QString& device)
{
    if (const auto mapped = serial::devicePathForPort(device.toStdString()))
        return QString::fromStdString(*mapped);
    return device;
}

PortOpenResult ConfigurationPort::openPort(const QString& portName)
{
    const std::string name = portName.toStdString();
    const QString path = QString::fromStdString(serial::devicePathForPort(name).value_or(""));
    int error = 0;
    std::unique_ptr<serial::SerialPort> port = openConfiguredPort(name, &error);
    return adopt(std::move(port), path, error);
}

PortOpenResult ConfigurationPort::open(const QString& device)
{
    const QString path = devicePathFor(device);
    int error = 0;
    std::unique_ptr<serial::SerialPort> port
        = openConfiguredDevice(QFile::encodeName(path).toStdString(), &error);
    return adopt(std::move(port), path, error);
}

PortOpenResult ConfigurationPort::adopt(
    std::unique_ptr<serial::SerialPort> port, const QString& path, int error)
{
    if (!port)
        return { false, path,
            error ? error : serial::failureCode(serial::PortFailure::InputOutput) };
    port_ = std::move(port);
    devicePath_ = path;
    shutDown_ = false;
    std::lock_guard guard(pendingLock_);
    accepting_ = true;
    queuedChars_ = 0;
    monitorHeld_ = false;
    return { true, path, 0 };
}

PortRecords ConfigurationPort::prepareRecords()
{
    readRecord_.event = serial::CompletionEvent::create();
    writeRecord_.event = serial::CompletionEvent::create();
    // A pair or nothing: without the write event the read event goes too.
    if (!writeRecord_.event)
        readRecord_.event.reset();
    return { readRecord_.event != nullptr, writeRecord_.event != nullptr };
}

void ConfigurationPort::startMonitor()
{
    if (!port_ || monitor_)
        return;
    MonitorSink& sink = *this;
    monitor_ = std::make_unique<TReceiveThrd>(port_, readRecord_, sink);
}

PortWriteResult ConfigurationPort::write(std::span<const std::uint8_t> bytes)
{
    if (!port_)
        return { { serial::IoOutcome::FailedAtOnce, 0,
                     serial::failureCode(serial::PortFailure::NotOpen) },
            false };
    const QPointer<ConfigurationPort> alive(this);
    PortWriteResult result;
    result.io = writeSerialBlock(*port_, &writeRecord_, bytes.data(),
        static_cast<std::int32_t>(bytes.size()), [&](std::uint32_t value) {
            if (alive)
                Q_EMIT commError(value);
        });
    if (!alive || !port_)
        return result;
    result.deviceGone = result.io.failed() && port_->isGone();
    if (result.io.failed())
        Q_EMIT writeFailed(devicePath_, result.io.error);
    if (alive && result.deviceGone)
        loseDevice(result.io.error);
    return result;
}

void ConfigurationPort::stopMonitor()
{
    if (!monitor_)
        return;
    monitor_->requestStop();
    // The monitor never waits for this thread, so it ends at once.
    while (!monitor_->wait(std::chrono::seconds(1))) { }
}

void ConfigurationPort::close()
{
    if (!port_)
        return;
    stopMonitor();
    // From here on the port counts as closed, so a loss still queued by the
    // monitor is not reported for it.
    const std::shared_ptr<serial::SerialPort> port = std::move(port_);
    // What the monitor read is shown before the port goes (by the delivery
    // under way, when this close comes from inside one).
    const QPointer<ConfigurationPort> alive(this);
    while (alive && !delivering_ && !shutDown_) {
        {
            std::lock_guard guard(pendingLock_);
            if (pending_.empty())
                break;
        }
        deliverPending();
    }
    if (!alive)
        return;
    {
        std::lock_guard guard(pendingLock_);
        accepting_ = false;
        if (!delivering_) {
            pending_.clear();
            queuedChars_ = 0;
        }
    }
    monitor_.reset();
    readRecord_.event.reset();
    writeRecord_.event.reset();
    port->close();
}

void ConfigurationPort::loseDevice(int error)
{
    if (!port_)
        return;
    const QString path = devicePath_;
    const QPointer<ConfigurationPort> alive(this);
    close();
    if (alive)
        Q_EMIT deviceLost(path, error);
}

void ConfigurationPort::shutDown()
{
    shutDown_ = true;
    handOverTick_.stop();
    {
        std::lock_guard guard(pendingLock_);
        accepting_ = false;
        pending_.clear();
        handOverScheduled_ = false;
        deliveryPosted_ = false;
        pendingChars_ = 0;
        queuedChars_ = 0;
        monitorHeld_ = false;
    }
    if (port_) {
        port_->setEventMask(0);
        port_->setDtr(false);
        port_->purge();
    }
    stopMonitor();
    readRecord_.event.reset();
    writeRecord_.event.reset();
}

namespace {
    // While the line streams, its text is handed over 10 times a second:
    // a dump scrolling by is no more readable at 60, and every hand-over
    // costs the window a wake-up and a paint of its whole log view (a
    // board-paced line scrolls it by several lines each time). After a
    // quiet spell the first block still goes over at once.
    constexpr int kHandOverIntervalMs = 100;
    // Dump text that is handed over at once, tick or not: a line far faster
    // than a trickle gets its text as soon as the owner can take it, in
    // batches that stay small, as it did before there was a tick.
    constexpr qsizetype kEarlyHandOverChars = 16 * 1024;
}

void ConfigurationPort::postDelivery()
{
    handOverScheduled_ = true;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(this, &ConfigurationPort::deliverPending, Qt::QueuedConnection);
}

void ConfigurationPort::queue(Pending item)
{
    pending_.push_back(std::move(item));
    if (handOverScheduled_)
        return;
    // The first item after a quiet spell goes over at once; what follows
    // it waits for the tick, however slow or busy the owner is.
    postDelivery();
}

void ConfigurationPort::blockReceived(
    std::span<const std::uint8_t> bytes, std::string_view dumpText, int markerCompletions)
{
    std::lock_guard guard(pendingLock_);
    if (!accepting_)
        return;
    // Pieces are joined up to a size whose display stays within a frame, so
    // the owner can come back to its loop between them.
    constexpr qsizetype kLargestPiece = 64 * 1024;
    if (pending_.empty() || pending_.back().kind != Pending::Kind::Received
        || pending_.back().dumpText.size() >= kLargestPiece)
        queue({ Pending::Kind::Received, {}, {}, 0 });
    // Appended in place: a block costs no buffers of its own.
    Pending& piece = pending_.back();
    piece.bytes.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // One character per byte: Latin-1 maps every byte value to the
    // character of the same number.
    piece.dumpText.append(QLatin1String(dumpText.data(), qsizetype(dumpText.size())));
    pendingChars_ += qsizetype(dumpText.size());
    queuedChars_ += qsizetype(dumpText.size());
    if (!deliveryPosted_ && pendingChars_ >= kEarlyHandOverChars)
        postDelivery();
    for (int i = 0; i < markerCompletions; ++i)
        queue({ Pending::Kind::Marker, {}, {}, 0 });
}

void ConfigurationPort::commErrorFound(std::uint32_t value)
{
    std::lock_guard guard(pendingLock_);
    if (accepting_)
        queue({ Pending::Kind::CommError, {}, {}, value });
}

void ConfigurationPort::deviceGone(int error)
{
    std::lock_guard guard(pendingLock_);
    if (accepting_)
        queue({ Pending::Kind::Lost, {}, {}, quint32(error) });
}

bool ConfigurationPort::hasRoom()
{
    std::lock_guard guard(pendingLock_);
    // A port that takes nothing more (closing) lets the monitor go on to
    // its stop.
    if (!accepting_ || queuedChars_ < ceilingChars_)
        return true;
    monitorHeld_ = true;
    return false;
}

qsizetype ConfigurationPort::queuedDumpCharacters() const
{
    std::lock_guard guard(pendingLock_);
    return queuedChars_;
}

qsizetype ConfigurationPort::dumpCeiling() const
{
    std::lock_guard guard(pendingLock_);
    return ceilingChars_;
}

void ConfigurationPort::noteShown(qsizetype characters)
{
    shownPace_.noteShown(characters, DumpQueueCeiling::Clock::now());
    bool wake = false;
    {
        std::lock_guard guard(pendingLock_);
        queuedChars_ = std::max<qsizetype>(0, queuedChars_ - characters);
        ceilingChars_ = qsizetype(shownPace_.characters());
        wake = monitorHeld_ && queuedChars_ < ceilingChars_;
        if (wake)
            monitorHeld_ = false;
    }
    if (wake && monitor_)
        monitor_->roomFreed();
}

void ConfigurationPort::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != handOverTick_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // Held up by a box: the delivery under way starts the tick again.
    if (delivering_) {
        handOverTick_.stop();
        return;
    }
    {
        std::lock_guard guard(pendingLock_);
        if (pending_.empty()) {
            // The line went quiet: the next block is handed over at once.
            handOverTick_.stop();
            handOverScheduled_ = false;
            return;
        }
    }
    deliverPending();
}

void ConfigurationPort::deliverPending()
{
    // A receiver that opens a modal box runs a nested event loop; what
    // arrives meanwhile waits for the box, so the order always holds.
    if (delivering_)
        return;
    // A batch at a time, and back to the event loop after a frame's worth
    // of work: a line faster than the owner makes the batches bigger, and
    // never starves the owner's other events.
    constexpr qint64 kBudgetMs = 16;
    std::deque<Pending> batch;
    {
        std::lock_guard guard(pendingLock_);
        batch.swap(pending_);
        deliveryPosted_ = false;
        pendingChars_ = 0;
    }
    delivering_ = true;
    QElapsedTimer spent;
    spent.start();
    const QPointer<ConfigurationPort> alive(this);
    while (!batch.empty()) {
        Pending item = std::move(batch.front());
        batch.pop_front();
        emitPending(item);
        if (!alive)
            return;
        // The owner shut the port down from inside a step (a window closed
        // while a box was open): nothing more reaches it.
        if (shutDown_)
            batch.clear();
        if (spent.elapsed() >= kBudgetMs)
            break;
    }
    delivering_ = false;
    std::lock_guard guard(pendingLock_);
    if (shutDown_) {
        handOverTick_.stop();
        handOverScheduled_ = false;
        return;
    }
    // The rest of the batch goes first, then what came meanwhile (a box
    // may have held the batch up without anything posted for it).
    while (!batch.empty()) {
        pending_.push_front(std::move(batch.back()));
        batch.pop_back();
    }
    // Still scheduled: the monitor leaves the next hand-over to the tick.
    // A line that kept up with the whole delivery goes on at once, as fast
    // as the owner shows it.
    handOverScheduled_ = true;
    if (!pending_.empty()) {
        if (!deliveryPosted_)
            postDelivery();
    } else if (!handOverTick_.isActive())
        handOverTick_.start(kHandOverIntervalMs, this);
}

void ConfigurationPort::emitPending(Pending& item)
{
    switch (item.kind) {
    case Pending::Kind::Received: {
        const QPointer<ConfigurationPort> alive(this);
        Q_EMIT received(item.bytes, item.dumpText);
        // Counted as shown once the owner has taken it: the monitor reads on
        // only as fast as the owner shows.
        if (alive)
            noteShown(item.dumpText.size());
        break;
    }
    case Pending::Kind::Marker:
        Q_EMIT markerCompleted();
        break;
    case Pending::Kind::CommError:
        Q_EMIT commError(item.value);
        break;
    case Pending::Kind::Lost:
        loseDevice(int(item.value));
        break;
    }
}

} // namespace zuvezuz
