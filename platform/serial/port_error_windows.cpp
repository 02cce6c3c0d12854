// The Win32 error codes that the communications functions give, and their
// texts from the system's message table.
#include "port_error.h"

#include "wide_text_windows.h"

#include <windows.h>

namespace zuvezuz::serial {

namespace {

    // ERROR_NO_SUCH_DEVICE, which mingw-w64's headers lack.
    constexpr int kErrorNoSuchDevice = 433;

    std::string messageText(int code, DWORD language)
    {
        wchar_t* buffer = nullptr;
        const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER
                | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, DWORD(code), language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        if (length == 0 || !buffer)
            return {};
        std::wstring_view text(buffer, length);
        // The table's texts end with a full stop and a line end; the callers
        // put a text into a sentence of their own, as strerror's.
        while (
            !text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
            text.remove_suffix(1);
        if (!text.empty() && text.back() == L'.')
            text.remove_suffix(1);
        std::string utf8 = narrowed(text);
        ::LocalFree(buffer);
        return utf8;
    }

} // namespace

int failureCode(PortFailure failure)
{
    switch (failure) {
    case PortFailure::NoDevice:
        return ERROR_FILE_NOT_FOUND;
    case PortFailure::NotSerial:
        return ERROR_NOT_SUPPORTED;
    case PortFailure::Busy:
        return ERROR_ACCESS_DENIED;
    case PortFailure::NoPermission:
        return ERROR_PRIVILEGE_NOT_HELD;
    case PortFailure::Invalid:
        return ERROR_INVALID_PARAMETER;
    case PortFailure::Cancelled:
        return ERROR_OPERATION_ABORTED;
    case PortFailure::NotOpen:
        return ERROR_INVALID_HANDLE;
    case PortFailure::InputOutput:
    case PortFailure::Other:
        return ERROR_GEN_FAILURE;
    case PortFailure::TimedOut:
        return ERROR_TIMEOUT;
    }
    return ERROR_GEN_FAILURE;
}

PortFailure failureOf(int code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_UNIT:
        return PortFailure::NoDevice;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return PortFailure::NotSerial;
    // A COM port that another program holds refuses the next opener with
    // "access denied": Windows keeps no rights on ports to deny.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return PortFailure::Busy;
    case ERROR_PRIVILEGE_NOT_HELD:
        return PortFailure::NoPermission;
    case ERROR_INVALID_PARAMETER:
        return PortFailure::Invalid;
    case ERROR_OPERATION_ABORTED:
        return PortFailure::Cancelled;
    case ERROR_INVALID_HANDLE:
        return PortFailure::NotOpen;
    // What a port whose device went away answers (a USB adapter pulled).
    case ERROR_GEN_FAILURE:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case kErrorNoSuchDevice:
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
    case ERROR_IO_DEVICE:
        return PortFailure::InputOutput;
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
        return PortFailure::TimedOut;
    default:
        return PortFailure::Other;
    }
}

std::string failureText(int code)
{
    // English first, as every other text of the programs; the user's own
    // language where the system has no English table.
    std::string text = messageText(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty())
        text = messageText(code, 0);
    if (text.empty())
        text = "Windows error " + std::to_string(code);
    return text;
}

} // namespace zuvezuz::serial
