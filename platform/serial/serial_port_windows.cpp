// Opening, waiting, reading, writing and closing on a Windows COM port.
#include "serial_port_windows.h"

#include "port_error.h"
#include "port_trace.h"
#include "wide_text_windows.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace zuvezuz::serial {

namespace {

    // The driver's queues, as the board's tools have always sized them.
    constexpr DWORD kQueueSize = 4096;
    constexpr DWORD kAllPurges = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
    // A wait that ends for nothing, once, can be a mask change or purge that
    // met a wait just begun; this many in a row are the driver's way.
    constexpr int kUnexplainedEndsOfAPollingDriver = 3;
    // How often the queue of such a driver is asked while nothing comes.
    constexpr DWORD kPollIntervalMs = 10;

    // "COM7" (in any case) opens as \\.\COM7: the plain name reaches only
    // COM1..COM9, the device namespace every number. Any other text is a
    // name the system resolves itself.
    std::string deviceNameOf(const std::string& path)
    {
        const bool comName = path.size() > 3
            && std::toupper(static_cast<unsigned char>(path[0])) == 'C'
            && std::toupper(static_cast<unsigned char>(path[1])) == 'O'
            && std::toupper(static_cast<unsigned char>(path[2])) == 'M'
            && std::all_of(
                path.begin() + 3, path.end(), [](char c) { return c >= '0' && c <= '9'; });
        return comName ? "\\\\.\\" + path : path;
    }

    int unsignedCode(DWORD code) { return static_cast<int>(code); }

    // ERROR_NO_SUCH_DEVICE, which mingw-w64's headers lack.
    constexpr DWORD kErrorNoSuchDevice = 433;

} // namespace

std::unique_ptr<SerialPort> SerialPort::openDevice(const std::string& path, int* error)
{
    auto fail = [&](DWORD reason) -> std::unique_ptr<SerialPort> {
        portTrace("open %s: %s", path.c_str(), failureText(unsignedCode(reason)).c_str());
        if (error)
            *error = unsignedCode(reason);
        return nullptr;
    };
    if (path.empty() || path.find('\0') != std::string::npos)
        return fail(ERROR_FILE_NOT_FOUND);
    // Share mode 0: the port is this program's alone, and the driver refuses
    // a second opener.
    const HANDLE handle
        = ::CreateFileW(widened(deviceNameOf(path)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(::GetLastError());
    // A file, a printer or a console takes no line settings.
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (::GetFileType(handle) != FILE_TYPE_CHAR || !::GetCommState(handle, &dcb)) {
        ::CloseHandle(handle);
        return fail(DWORD(failureCode(PortFailure::NotSerial)));
    }
    ::SetupComm(handle, kQueueSize, kQueueSize);

    WindowsSerialPort::SideEvents sides[WindowsSerialPort::kSideCount];
    for (WindowsSerialPort::SideEvents& side : sides) {
        side.done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        side.abort = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!side.done || !side.abort) {
            const DWORD reason = ::GetLastError();
            for (const WindowsSerialPort::SideEvents& made : sides)
                for (const HANDLE event : { made.done, made.abort })
                    if (event)
                        ::CloseHandle(event);
            ::CloseHandle(handle);
            return fail(reason);
        }
    }
    return std::make_unique<WindowsSerialPort>(path, handle, sides);
}

WindowsSerialPort::WindowsSerialPort(
    std::string path, HANDLE handle, const SideEvents (&sides)[kSideCount])
    : AbortablePort(std::move(path), "is gone"), handle_(handle)
{
    std::copy(std::begin(sides), std::end(sides), std::begin(sideEvents_));
}

WindowsSerialPort::~WindowsSerialPort()
{
    close();
    for (const SideEvents& events : sideEvents_) {
        ::CloseHandle(events.done);
        ::CloseHandle(events.abort);
    }
}

void WindowsSerialPort::setWake(std::size_t side) { ::SetEvent(sideEvents_[side].abort); }

void WindowsSerialPort::clearWake(std::size_t side) { ::ResetEvent(sideEvents_[side].abort); }

bool WindowsSerialPort::isVanishedDeviceCode(DWORD code)
{
    switch (code) {
    case ERROR_BAD_COMMAND: // the usual answer of a USB adapter's driver once pulled
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case kErrorNoSuchDevice:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
    case ERROR_OPERATION_ABORTED: // when this object did not abort it
    case ERROR_ACCESS_DENIED: // on a port that is open already
        return true;
    default:
        return false;
    }
}

DWORD WindowsSerialPort::deviceFailed(DWORD code)
{
    // An abort that this object did not ask for is a vanished device's
    // mark, or a purge that caught an operation which had just begun: the
    // status query tells them apart. So does it for a code that is no
    // known mark of a vanished device.
    if (isVanishedDeviceCode(code) && code != ERROR_OPERATION_ABORTED) {
        markGone();
        return code;
    }
    DWORD errors = 0;
    COMSTAT status {};
    if (!::ClearCommError(handle_, &errors, &status)) {
        portTrace("%s: failed with %u, status query with %u", devicePath().c_str(), unsigned(code),
            unsigned(::GetLastError()));
        markGone();
    }
    return code;
}

template <typename Start>
WindowsSerialPort::Ended WindowsSerialPort::runOverlapped(
    Side& side, std::uint64_t generation, Start start)
{
    OVERLAPPED overlapped {};
    overlapped.hEvent = eventsOf(side).done;
    Ended ended;
    if (!start(&overlapped)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING) {
            ended.error = error;
            ended.aborted = abortedSince(side, generation);
            return ended;
        }
        ended.waited = true;
        const HANDLE events[2] = { eventsOf(side).done, eventsOf(side).abort };
        // Anything but the operation's own end (the abort, or a wait that
        // failed) cancels it; the record must outlive it, so its end is
        // collected below in any case.
        if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
            ::CancelIoEx(handle_, &overlapped);
    }
    if (::GetOverlappedResult(handle_, &overlapped, &ended.count, TRUE))
        ended.ok = true;
    else
        ended.error = ::GetLastError();
    ended.aborted = abortedSince(side, generation);
    return ended;
}

void WindowsSerialPort::awaitAbort(Side& side, std::uint64_t generation)
{
    while (!abortedSince(side, generation))
        if (::WaitForSingleObject(eventsOf(side).abort, INFINITE) != WAIT_OBJECT_0)
            return;
}

IoResult WindowsSerialPort::resultOf(const Ended& ended)
{
    // A read or write that ended at its time-out is complete with what it
    // moved. Windows counts that end (STATUS_TIMEOUT) as success; Wine
    // reports it as a failure, with the count all the same.
    if (ended.ok || ended.error == ERROR_TIMEOUT)
        return { ended.waited ? IoOutcome::CompletedAfterWait : IoOutcome::CompletedAtOnce,
            ended.count, 0 };
    const IoOutcome failed = ended.waited ? IoOutcome::FailedAfterWait : IoOutcome::FailedAtOnce;
    if (ended.aborted && ended.error == ERROR_OPERATION_ABORTED)
        return { failed, ended.count, failureCode(PortFailure::Cancelled) };
    return { failed, ended.count, unsignedCode(deviceFailed(ended.error)) };
}

void WindowsSerialPort::applyEventMask(std::uint32_t mask)
{
    std::shared_lock deviceGuard(deviceLock_);
    if (!closing_ && !gone_)
        ::SetCommMask(handle_, mask);
}

std::uint32_t WindowsSerialPort::waitForEvent(std::uint64_t generation, bool watchDevice)
{
    if (!watchDevice) {
        awaitAbort(waitSide_, generation);
        return 0;
    }
    return pollingWaits_ ? pollForInput(generation) : waitForCommEvent(generation);
}

std::uint32_t WindowsSerialPort::waitForCommEvent(std::uint64_t generation)
{
    for (;;) {
        DWORD mask = 0;
        const Ended ended = runOverlapped(waitSide_, generation,
            [&](OVERLAPPED* overlapped) { return ::WaitCommEvent(handle_, &mask, overlapped); });
        if (ended.ok && mask != 0) {
            unexplainedWaitEnds_ = 0;
            return mask;
        }
        if (ended.aborted)
            return 0;
        // No event and nothing this object did: a driver ends the waits so
        // (or with a failure) when its device goes. One whose device is
        // still there may be unable to wait at all: Wine on a
        // pseudo-terminal ends every wait at once, as its wait asks for
        // modem lines that a pseudo-terminal does not have.
        deviceFailed(ended.ok ? ERROR_OPERATION_ABORTED : ended.error);
        if (gone_)
            return 0;
        if (++unexplainedWaitEnds_ >= kUnexplainedEndsOfAPollingDriver) {
            pollingWaits_ = true;
            portTrace("%s: the driver ends every event wait at once; its input queue is "
                      "asked every %u ms instead",
                devicePath().c_str(), unsigned(kPollIntervalMs));
            return pollForInput(generation);
        }
    }
}

std::uint32_t WindowsSerialPort::pollForInput(std::uint64_t generation)
{
    for (;;) {
        DWORD errors = 0;
        COMSTAT status {};
        if (!::ClearCommError(handle_, &errors, &status)) {
            deviceFailed(::GetLastError());
            if (gone_)
                return 0;
        } else if (status.cbInQue > 0) {
            return kEvRxChar;
        }
        if (::WaitForSingleObject(eventsOf(waitSide_).abort, kPollIntervalMs) != WAIT_TIMEOUT
            && abortedSince(waitSide_, generation))
            return 0;
    }
}

void WindowsSerialPort::flushDevice()
{
    if (!gone_)
        ::PurgeComm(handle_, kAllPurges);
}

void WindowsSerialPort::applyTimeouts(const Timeouts& timeouts)
{
    COMMTIMEOUTS driver { timeouts.readInterval, timeouts.readTotalMultiplier,
        timeouts.readTotalConstant, timeouts.writeTotalMultiplier, timeouts.writeTotalConstant };
    std::shared_lock deviceGuard(deviceLock_);
    if (!closing_ && !gone_)
        ::SetCommTimeouts(handle_, &driver);
}

LineStatus WindowsSerialPort::queryStatus()
{
    std::shared_lock deviceGuard(deviceLock_);
    if (closing_ || gone_)
        return {};
    DWORD errors = 0;
    COMSTAT status {};
    if (!::ClearCommError(handle_, &errors, &status)) {
        if (isVanishedDeviceCode(::GetLastError()))
            markGone();
        return {};
    }
    // The CE_ bits the operator sees are the kErr* values themselves.
    constexpr DWORD kLineErrors = CE_RXOVER | CE_OVERRUN | CE_RXPARITY | CE_FRAME | CE_BREAK;
    return { true, errors & kLineErrors, status.cbInQue };
}

IoResult WindowsSerialPort::readFromDevice(std::span<std::uint8_t> buffer)
{
    return readLocked(buffer, DWORD(std::min<std::size_t>(buffer.size(), MAXDWORD)));
}

IoResult WindowsSerialPort::readQueuedFromDevice(std::span<std::uint8_t> buffer)
{
    if (buffer.empty())
        return { IoOutcome::CompletedAtOnce, 0, 0 };
    // The status query, then a read of what it found queued: the read ends
    // at once, whatever the time-outs say.
    DWORD errors = 0;
    COMSTAT status {};
    if (!::ClearCommError(handle_, &errors, &status)) {
        const DWORD code = ::GetLastError();
        return { IoOutcome::FailedAtOnce, 0, unsignedCode(deviceFailed(code)) };
    }
    if (status.cbInQue == 0)
        return { IoOutcome::CompletedAtOnce, 0, 0 };
    return readLocked(buffer, DWORD(std::min<std::size_t>(buffer.size(), status.cbInQue)));
}

IoResult WindowsSerialPort::readLocked(std::span<std::uint8_t> buffer, DWORD want)
{
    if (closing_)
        return { IoOutcome::FailedAtOnce, 0, failureCode(PortFailure::NotOpen) };
    if (gone_)
        return { IoOutcome::FailedAtOnce, 0, failureCode(PortFailure::InputOutput) };
    if (want == 0)
        return { IoOutcome::CompletedAtOnce, 0, 0 };
    const std::optional<std::uint64_t> generation = beginPending(readSide_);
    if (!generation)
        return { IoOutcome::FailedAtOnce, 0, failureCode(PortFailure::Cancelled) };
    const Ended ended = runOverlapped(readSide_, *generation, [&](OVERLAPPED* overlapped) {
        return ::ReadFile(handle_, buffer.data(), want, nullptr, overlapped);
    });
    endPending(readSide_);
    return resultOf(ended);
}

IoResult WindowsSerialPort::writeToDevice(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return { IoOutcome::CompletedAtOnce, 0, 0 };
    const std::optional<std::uint64_t> generation = beginPending(writeSide_);
    if (!generation)
        return { IoOutcome::FailedAtOnce, 0, failureCode(PortFailure::Cancelled) };
    const DWORD count = DWORD(std::min<std::size_t>(data.size(), MAXDWORD));
    const Ended ended = runOverlapped(writeSide_, *generation, [&](OVERLAPPED* overlapped) {
        return ::WriteFile(handle_, data.data(), count, nullptr, overlapped);
    });
    endPending(writeSide_);
    return resultOf(ended);
}

void WindowsSerialPort::releaseDevice()
{
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

} // namespace zuvezuz::serial
