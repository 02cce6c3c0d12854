// The serial port's behaviour as one table of cases that every system runs:
// Linux against a pseudo-terminal pair, the Windows build under Wine against
// a pseudo-terminal that a COM port stands for. The far end of the line is
// serial_peer.py, which starts this program. Where Wine is known to differ
// from Windows the case says so by name ("WINE DIFFERS") and goes on; under
// any other system the same finding is a failure.
//   serial_peer.py [--wine] -- PROGRAM
#include "line_peer.h"
#include "process_cpu_time.h"

#include "RecThrd.h"
#include "device_list.h"
#include "monitor_sink.h"
#include "open_serial.h"
#include "port_error.h"
#include "port_trace.h"
#include "serial_port.h"
#include "settings_frame.h"
#include "write_serial.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zuvezuz;
using namespace zuvezuz::serial;
using namespace std::chrono_literals;

namespace {

// Held for every use of traceLines: the port may trace from a monitor's or an async thread while a
// case searches.
std::mutex traceLock;
// Never emptied, so a search also finds lines traced in earlier cases.
std::vector<std::string> traceLines;

// True when the port traced a line holding `text` since the program began.
bool traced(const std::string& text)
{
    std::lock_guard guard(traceLock);
    for (const std::string& line : traceLines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

namespace zuvezuz::serial {

// The port's trace lines, kept for the cases (and to standard error when
// ZUVEZUZ_TRACE is set).
void portTrace(const char* format, ...)
{
    // A longer line is cut to 511 characters; vsnprintf ends it with a zero in either case.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (std::getenv("ZUVEZUZ_TRACE"))
        std::fprintf(stderr, "%s\n", line);
    std::lock_guard guard(traceLock);
    traceLines.emplace_back(line);
}

} // namespace zuvezuz::serial

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// The 17 bytes of the window's default settings, from the frame's table: MAC
// 01:33:0A:D0:04:14, IP 10.208.4.20, port 8000 high byte first, five spaces.
const char* const kDefaultFrameHex = "01330ad004140ad004141f402020202020";

// Long enough for any wake-up on a loaded machine: a wait that has not ended
// by then is stuck, not slow.
constexpr auto kStuck = 5s;

// Ends a case at its first failed check. main() catches it as a std::exception, together with what
// LinePeer throws on a wrong answer, and goes on with the next case.
struct CaseFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool underWine() { return std::getenv("ZUVEZUZ_UNDER_WINE") != nullptr; }

// What one case found besides failing: the places where Wine differs.
struct Findings {
    // Filled through a reference, so main() prints what was noted even when the case fails
    // afterwards.
    std::vector<std::string> wineDifferences;
};

// The caller builds the message before the check is made, also when the condition holds, so what
// goes into it must be valid by then. That is why a has_value() check of its own comes before
// *lost is described.
void check(bool condition, const std::string& what)
{
    if (!condition)
        throw CaseFailed(what);
}

// Where Wine is known to behave unlike Windows: noted under Wine, a failure
// anywhere else.
void wineDiffers(Findings& findings, bool differs, const std::string& what)
{
    if (!differs)
        return;
    if (!underWine())
        throw CaseFailed(what);
    findings.wineDifferences.push_back(what);
}

// Small letters, as in kDefaultFrameHex, because the cases compare these strings: 0x0A gives 0a.
std::string hexOf(const Bytes& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

// 0x00 to 0xFF once each, which takes in the bytes that a line that is not raw could change or
// swallow: CR, LF, XON (0x11) and XOFF (0x13).
Bytes everyByteValue()
{
    Bytes bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i);
    return bytes;
}

std::string failureName(int code)
{
    // No default label, so the compiler can warn when PortFailure gets a new value that has no
    // name here.
    switch (failureOf(code)) {
    case PortFailure::NoDevice:
        return "NoDevice";
    case PortFailure::NotSerial:
        return "NotSerial";
    case PortFailure::Busy:
        return "Busy";
    case PortFailure::NoPermission:
        return "NoPermission";
    case PortFailure::Invalid:
        return "Invalid";
    case PortFailure::Cancelled:
        return "Cancelled";
    case PortFailure::NotOpen:
        return "NotOpen";
    case PortFailure::InputOutput:
        return "InputOutput";
    case PortFailure::TimedOut:
        return "TimedOut";
    case PortFailure::Other:
        break;
    }
    return "Other";
}

std::string describe(int code) { return failureName(code) + " (" + failureText(code) + ")"; }

// A line with the port open on it as the window opens it.
struct OpenLine {
    std::string name;
    std::string otherName;
    std::unique_ptr<SerialPort> port;
};

// Asks the peer for a new line on each call, so a case does not start with bytes or settings left
// by another. The port closes when the OpenLine goes out of scope, unless it was moved out.
OpenLine openLine(LinePeer& peer)
{
    OpenLine line;
    line.name = peer.newLine(line.otherName);
    int error = 0;
    line.port = openConfiguredDevice(line.name, &error);
    check(line.port != nullptr, "open " + line.name + ": " + describe(error));
    return line;
}

// Runs `blocked` on a thread of its own and `release` once it has been
// blocked for a while; true when `blocked` then ended within kStuck.
template <typename Result>
bool endsWhenReleased(std::future<Result>& blocked, const std::function<void()>& release)
{
    // Proves that the call really blocks before it is released. The future has to come from
    // std::launch::async: a deferred one reports deferred here, not timeout, and fails the check.
    // When the result is false the call still runs, and the caller must end it, since the
    // destructor of such a future waits for its thread.
    check(blocked.wait_for(150ms) == std::future_status::timeout, "ended before it was asked to");
    release();
    return blocked.wait_for(kStuck) == std::future_status::ready;
}

// The receive monitor's sink: the dump text and the loss, for the test's thread.
class Inbox final : public MonitorSink {
public:
    void blockReceived(std::span<const std::uint8_t> bytes, std::string_view, int) override
    {
        // Runs on the monitor's thread. Blocks are appended, so a text that comes in several
        // pieces adds up to one.
        std::lock_guard guard(lock_);
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        changed_.notify_all();
    }
    void commErrorFound(std::uint32_t) override { }
    void deviceGone(int error) override
    {
        std::lock_guard guard(lock_);
        goneWith_ = error;
        changed_.notify_all();
    }
    bool awaitBytes(std::size_t count)
    {
        std::unique_lock guard(lock_);
        // Looks at the count before sleeping, so bytes that came before the call are not missed;
        // false after kStuck.
        return changed_.wait_for(guard, kStuck, [&] { return bytes_.size() >= count; });
    }
    std::optional<int> awaitLoss()
    {
        std::unique_lock guard(lock_);
        // The result is not looked at: without a loss goneWith_ is still empty, which tells the
        // caller the same.
        changed_.wait_for(guard, kStuck, [&] { return goneWith_.has_value(); });
        return goneWith_;
    }
    Bytes bytes()
    {
        std::lock_guard guard(lock_);
        return bytes_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Bytes bytes_;
    std::optional<int> goneWith_;
};

// --- the cases ---

void openSetsTheLine(LinePeer& peer, Findings& findings)
{
    OpenLine line = openLine(peer);
    const std::optional<LineSettings> settings = line.port->lineSettings();
    check(settings.has_value(), "the line settings cannot be read back");
    check(settings->baudRate == 9600 && settings->dataBits == 8 && settings->parity == Parity::None
            && settings->stopBits == StopBits::One,
        "not 9600 8N1");
    check(settings->binary && !settings->xonXoffInput && !settings->xonXoffOutput,
        "not raw, or with XON/XOFF");
    wineDiffers(findings, !settings->parityCheck,
        "the parity check asked for (DCB fParity) reads back off: Wine does not keep it");
    // A default Timeouts holds the values the port is expected to set at opening.
    check(line.port->timeouts() == Timeouts {}, "time-outs are not the board's");
    check(line.port->eventMask() == kEvRxChar, "the port waits for other events");
    // What the far end sees, from outside the code under test.
    const std::string seen = peer.lineSettings();
    check(seen == "speed=9600 bits=8 parity=none stop=1 raw=1 ixon=0 ixoff=0",
        "the peer sees the line as " + seen);

    // The same device by its other spelling (COM5 for \\.\COM5) once free.
    line.port->close();
    // Where the system has one name only, newLine() gives it twice and this opens the same name
    // again.
    int error = 0;
    const std::unique_ptr<SerialPort> again = openConfiguredDevice(line.otherName, &error);
    check(again != nullptr, "open " + line.otherName + ": " + describe(error));
}

void writesExactBytes(LinePeer& peer, Findings&)
{
    OpenLine line = openLine(peer);
    EepromSettings settings;
    settings.mac = { 0x01, 0x33, 0x0A, 0xD0, 0x04, 0x14 };
    settings.ip = { 10, 208, 4, 20 };
    // 8000 is 0x1F40, so the frame carries 1f then 40 after the IP bytes.
    settings.port = 8000;
    const SettingsFrame frame = encodeSettingsFrame(settings);
    IoRecord record { CompletionEvent::create() };
    check(record.event != nullptr, "no completion event");
    std::vector<std::uint32_t> shown;
    // The callback collects the values meant for the <CE-> box, so an empty list afterwards means
    // that no error was shown.
    const IoResult written = writeSerialBlock(*line.port, &record, frame.data(),
        std::int32_t(frame.size()), [&](std::uint32_t value) { shown.push_back(value); });
    check(!written.failed() && written.count == frame.size(),
        "the frame's write failed after " + std::to_string(written.count)
            + " bytes: " + describe(written.error));
    check(record.event->isSet(), "the write record's event is not set at the end");
    check(shown.empty(), "a good write showed a <CE-> box");
    const std::string got = hexOf(peer.read(frame.size(), 3000));
    check(got == kDefaultFrameHex, "the peer read " + got);

    // Every byte value in one block: nothing translated, nothing held back
    // as a flow-control character.
    const Bytes all = everyByteValue();
    const IoResult block = line.port->write(all, nullptr);
    check(!block.failed() && block.count == all.size(), "the 256-byte write failed");
    const std::string allGot = hexOf(peer.read(all.size(), 3000));
    check(allGot == hexOf(all), "the peer read " + allGot);
}

void readsEveryByteValue(LinePeer& peer, Findings&)
{
    OpenLine line = openLine(peer);
    const Bytes all = everyByteValue();
    peer.write(all);
    Bytes got;
    // One limit for the whole loop, as the 256 bytes may come in any number of pieces.
    const auto deadline = Clock::now() + kStuck;
    while (got.size() < all.size() && Clock::now() < deadline) {
        // The wait runs on a thread of its own so that a missing event becomes a failed case, not
        // a hang.
        auto waiting
            = std::async(std::launch::async, [&] { return line.port->waitEvent(nullptr); });
        if (waiting.wait_for(kStuck) != std::future_status::ready) {
            // Has to come before the throw: leaving the block destroys the future, which waits for
            // the thread that is still inside waitEvent().
            line.port->cancelWait();
            throw CaseFailed("no receive event with bytes queued");
        }
        check(waiting.get() == kEvRxChar, "the wait reported no received character");
        // A quarter of what was sent, so at least four rounds are needed, and a wait must also
        // report bytes that an earlier read left queued.
        std::uint8_t buffer[64];
        const IoResult read = line.port->readQueued(buffer, nullptr);
        check(!read.failed(), "a read of what is queued failed: " + describe(read.error));
        got.insert(got.end(), buffer, buffer + read.count);
    }
    check(got == all, "read " + hexOf(got));
    check(line.port->queryStatus().inQueue == 0, "bytes left in the input queue");
}

void readTimesOut(LinePeer& peer, Findings&)
{
    OpenLine line = openLine(peer);
    Timeouts limits;
    // The limit is the multiplier times the bytes asked for plus the constant: 0 x 10 + 300 = 300
    // ms. An interval of 0 sets no limit on the gap between bytes.
    limits.readInterval = 0;
    limits.readTotalMultiplier = 0;
    limits.readTotalConstant = 300;
    line.port->setTimeouts(limits);

    std::uint8_t buffer[10];
    auto start = Clock::now();
    IoResult read = line.port->read(buffer, nullptr);
    auto took = Clock::now() - start;
    // A time-out is no error: the read succeeds with a count of 0.
    check(!read.failed() && read.count == 0,
        "a read of an idle line did not end empty: " + describe(read.error));
    check(read.wentPending(), "a read that waited reports it did not");
    // The lower bound leaves 50 ms for coarse timers; the upper one only tells slow from stuck.
    check(took >= 250ms && took < kStuck,
        "the 300 ms time-out took "
            + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())
            + " ms");

    // Fewer bytes than asked for: what came, at the time-out.
    peer.write({ 'a', 'b', 'c' });
    // Gives the three bytes time to be queued, so the read starts with them there and seven still
    // missing; it then ends at the 300 ms limit.
    std::this_thread::sleep_for(100ms);
    start = Clock::now();
    read = line.port->read(buffer, nullptr);
    took = Clock::now() - start;
    check(!read.failed() && read.count == 3 && Bytes(buffer, buffer + 3) == Bytes { 'a', 'b', 'c' },
        "the short read got " + std::to_string(read.count) + " bytes");
    check(took < kStuck, "the short read never ended");
}

// A blocked wait ends at once, whatever ends it, with no byte coming.
void waitEndsWhenAsked(LinePeer& peer, Findings& findings)
{
    // Each way of ending a wait is tried on a line of its own below, since a closed port is of no
    // use to the next one.
    const std::vector<std::pair<const char*, std::function<void(SerialPort&)>>> enders {
        { "cancelWait", [](SerialPort& port) { port.cancelWait(); } },
        { "a mask change", [](SerialPort& port) { port.setEventMask(0); } },
        { "purge", [](SerialPort& port) { port.purge(); } },
        { "close", [](SerialPort& port) { port.close(); } },
    };
    for (const auto& [name, end] : enders) {
        OpenLine line = openLine(peer);
        SerialPort& port = *line.port;
        auto waiting = std::async(std::launch::async, [&] { return port.waitEvent(nullptr); });
        const bool ended = endsWhenReleased(waiting, [&] { end(port); });
        // Ends the wait by other means first, because check() throws and the future's destructor
        // would then wait for a thread that never returns.
        if (!ended) {
            port.cancelWait();
            port.close();
        }
        check(ended, std::string("a wait did not end on ") + name);
        // 0 means that no event happened, so a caller can tell an ended wait from a received byte,
        // which gives kEvRxChar.
        check(waiting.get() == 0, std::string("a wait ended by ") + name + " reported an event");
    }
    // The checks above pass either way; the trace line tells that the port went over to asking the
    // queue.
    wineDiffers(findings, traced("ends every event wait at once"),
        "WaitCommEvent on a pseudo-terminal ends at once with ERROR_OPERATION_ABORTED (Wine's "
        "wait asks for modem lines, which a pseudo-terminal lacks): the port asks the input "
        "queue every 10 ms instead");
    // A cancel that comes before the wait ends the wait all the same.
    OpenLine line = openLine(peer);
    // The cancel has to be remembered until the next wait: a thread told to stop just before it
    // waits would otherwise sleep on.
    line.port->cancelWait();
    auto waiting = std::async(std::launch::async, [&] { return line.port->waitEvent(nullptr); });
    const bool ended = waiting.wait_for(kStuck) == std::future_status::ready;
    if (!ended)
        line.port->close();
    check(ended, "a cancel before the wait was lost");
}

// A read that waits for bytes that never come ends at once on a purge or a
// close, as aborted.
void blockedReadEndsWhenAsked(LinePeer& peer, Findings&)
{
    const std::vector<std::pair<const char*, std::function<void(SerialPort&)>>> enders {
        { "purge", [](SerialPort& port) { port.purge(); } },
        { "close", [](SerialPort& port) { port.close(); } },
    };
    for (const auto& [name, end] : enders) {
        OpenLine line = openLine(peer);
        SerialPort& port = *line.port;
        Timeouts forever;
        // All three at 0 set no time-out at all, so on an idle line this read ends only by a call
        // from outside.
        forever.readInterval = 0;
        forever.readTotalMultiplier = 0;
        forever.readTotalConstant = 0;
        port.setTimeouts(forever);
        std::uint8_t buffer[10];
        auto reading = std::async(std::launch::async, [&] { return port.read(buffer, nullptr); });
        const bool ended = endsWhenReleased(reading, [&] { end(port); });
        if (!ended)
            port.close();
        check(ended, std::string("a blocked read did not end on ") + name);
        const IoResult read = reading.get();
        // Unlike waitEvent(), which gives 0, an ended read must come back as failed, with a code
        // that reads as Cancelled.
        check(read.failed() && failureOf(read.error) == PortFailure::Cancelled,
            std::string("a read ended by ") + name
                + " did not fail as aborted: " + describe(read.error));
    }
}

void monitorStopsAtOnce(LinePeer& peer, Findings&)
{
    OpenLine line = openLine(peer);
    std::shared_ptr<SerialPort> port = std::move(line.port);
    // The record and the inbox are declared before the monitor that is given them, so they are
    // destroyed after it.
    IoRecord readRecord { CompletionEvent::create() };
    Inbox inbox;
    // The monitor starts to read when it is built; there is no start call.
    TReceiveThrd monitor(port, readRecord, inbox);
    const Bytes version { 'V', 'E', 'R', 'S', 'I', 'O', 'N' };
    peer.write(version);
    // The seven bytes may come in more than one block, so their number is awaited, not the first
    // call.
    check(inbox.awaitBytes(version.size()), "the monitor read nothing");
    check(inbox.bytes() == version, "the monitor read " + hexOf(inbox.bytes()));
    // Now it waits for a byte that never comes.
    std::this_thread::sleep_for(200ms);
    // Makes sure that the stop below is what ends it.
    check(monitor.isRunning(), "the monitor ended by itself");
    monitor.requestStop();
    check(monitor.wait(kStuck), "the monitor did not stop while waiting for the line");
}

void deviceRemovedWhileReading(LinePeer& peer, Findings&)
{
    OpenLine line = openLine(peer);
    std::shared_ptr<SerialPort> port = std::move(line.port);
    IoRecord readRecord { CompletionEvent::create() };
    Inbox inbox;
    TReceiveThrd monitor(port, readRecord, inbox);
    peer.write({ 'A', 'B' });
    check(inbox.awaitBytes(2), "the monitor read nothing before the cable was pulled");

    peer.hangUp();
    // The loss comes from the monitor's thread through deviceGone(). It is empty if none came
    // within kStuck, so the check after this must stand before *lost is read.
    const std::optional<int> lost = inbox.awaitLoss();
    check(lost.has_value(), "the monitor did not see the device go");
    check(failureOf(*lost) == PortFailure::InputOutput, "the loss came as " + describe(*lost));
    check(monitor.wait(kStuck), "the monitor did not end after the loss");
    check(port->isGone() && !port->isOpen(), "the port does not know its device is gone");

    const std::uint8_t byte = 0x55;
    std::vector<std::uint32_t> shown;
    // The result alone tells of the failure; no value may go to the <CE-> callback.
    const IoResult written = writeSerialBlock(
        *port, nullptr, &byte, 1, [&](std::uint32_t value) { shown.push_back(value); });
    check(written.failed(), "a write to the vanished device succeeded");
    check(shown.empty(), "a vanished device got a <CE-> box");
    check(!port->queryStatus().ok, "the status of a vanished device reads as good");

    // Later waits block without asking the dead device, until cancelled.
    auto waiting = std::async(std::launch::async, [&] { return port->waitEvent(nullptr); });
    // Processor time is taken around one second of waiting: a thread that spins on the dead device
    // uses about 1 s, a blocked one next to nothing.
    const double before = processCpuSeconds();
    std::this_thread::sleep_for(1s);
    const double busy = processCpuSeconds() - before;
    check(busy < 0.3, "busy while the device is gone: " + std::to_string(busy) + " s in 1 s");
    // Also fails when the wait ended by itself during that second, as the helper first checks that
    // it still blocks.
    const bool ended = endsWhenReleased(waiting, [&] { port->cancelWait(); });
    check(ended, "a wait on the vanished device did not end on cancelWait");
}

void secondOpenerIsBusy(LinePeer& peer, Findings& findings)
{
    OpenLine line = openLine(peer);
    int error = 0;
    std::unique_ptr<SerialPort> second = SerialPort::openDevice(line.name, &error);
    if (second) {
        second.reset();
        wineDiffers(findings, true,
            "a second opener of the COM port is let in: Wine does not hold a port "
            "exclusively (Windows refuses it with ERROR_ACCESS_DENIED)");
    } else {
        check(failureOf(error) == PortFailure::Busy,
            "the second opener was refused with " + describe(error));
    }
    // Busy is what callers tell as "in use by another program": the codes
    // that Windows gives a second opener, and EBUSY here, all read so.
    check(failureOf(failureCode(PortFailure::Busy)) == PortFailure::Busy,
        "the busy code does not read as busy");
    line.port->close();
    // The refusal must end with the first holder: the same name opens again after close().
    const std::unique_ptr<SerialPort> after = SerialPort::openDevice(line.name, &error);
    check(after != nullptr, "the port cannot be had once let go: " + describe(error));
}

void namesThatOpenNoLine(LinePeer& peer, Findings&)
{
    std::string missing, notSerial;
    peer.noSerialNames(missing, notSerial);
    int error = 0;
    check(!openConfiguredDevice(missing, &error), missing + " opened");
    check(failureOf(error) == PortFailure::NoDevice, missing + ": " + describe(error));
    // Cleared, so that the code checked next cannot be left over from the first name.
    error = 0;
    check(!openConfiguredDevice(notSerial, &error), notSerial + " opened");
    check(failureOf(error) == PortFailure::NotSerial, notSerial + ": " + describe(error));
    check(!failureText(error).empty(), "no text for " + std::to_string(error));
}

void deviceListHoldsTheLine(LinePeer& peer, Findings&)
{
    std::string otherName;
    // The line is made but not opened here: a device must be listed without the program holding
    // it.
    peer.newLine(otherName);
    DeviceFolders folders;
    std::string dev, byId, sys;
    const std::string expected = peer.listedDevice(dev, byId, sys);
    folders.dev = dev;
    folders.byId = byId;
    folders.sysClassTty = sys;
    std::string listed;
    bool found = false;
    for (const SerialDevice& device : listSerialDevices(folders)) {
        listed += " " + device.path;
        found = found || device.path == expected;
    }
    check(found, expected + " is not listed; the list:" + listed);
}

struct Case {
    const char* name;
    void (*run)(LinePeer&, Findings&);
};

// Run in this order by main(), which prints the name with the result. A new case needs its
// function above and a row here.
const Case kCases[] = {
    { "open: 9600 8N1 raw, time-outs, receive events", openSetsTheLine },
    { "write: the 17-byte settings frame and every byte value exactly", writesExactBytes },
    { "read: every byte value as it came", readsEveryByteValue },
    { "read with a time-out: empty or short at the time-out", readTimesOut },
    { "a blocked wait ends at once on cancel, mask change, purge, close", waitEndsWhenAsked },
    { "a blocked read ends at once on purge and close, as aborted", blockedReadEndsWhenAsked },
    { "the receive monitor stops at once while waiting for the line", monitorStopsAtOnce },
    { "the device removed while the monitor reads: lost, no spinning", deviceRemovedWhileReading },
    { "a second opener is refused as busy", secondOpenerIsBusy },
    { "no such device, not a serial device", namesThatOpenNoLine },
    { "the device list holds the line", deviceListHoldsTheLine },
};

} // namespace

int main()
{
    LinePeer peer;
    int failures = 0;
    for (const Case& testCase : kCases) {
        Findings findings;
        std::string failure;
        try {
            testCase.run(peer, findings);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // Printed on the same output that carries the requests to the peer, which begin with PEER.
        for (const std::string& difference : findings.wineDifferences)
            std::printf("WINE DIFFERS: %s: %s\n", testCase.name, difference.c_str());
        if (failure.empty()) {
            std::printf("PASS: %s\n", testCase.name);
        } else {
            std::printf("FAIL: %s: %s\n", testCase.name, failure.c_str());
            ++failures;
        }
        std::fflush(stdout);
    }
    std::printf("%d failure(s)\n", failures);
    // Noted Wine differences do not count, so a run with those alone still exits with 0.
    return failures == 0 ? 0 : 1;
}
