/*
 * Translates between PortFailure and errno values in both directions, so callers can act on a kind
 * of failure while the code they carry stays the system's own. failureCode gives one errno for a
 * kind, while failureOf folds several into one, so a round trip can change the number: ENOENT
 * becomes NoDevice, which gives back ENODEV.
 */
#include "port_error.h"

#include <cerrno>
#include <cstring>

namespace zuvezuz::serial {

int failureCode(PortFailure failure)
{
    switch (failure) {
    case PortFailure::NoDevice:
        return ENODEV;
    case PortFailure::NotSerial:
        return ENOTTY;
    case PortFailure::Busy:
        return EBUSY;
    case PortFailure::NoPermission:
        return EACCES;
    case PortFailure::Invalid:
        return EINVAL;
    case PortFailure::Cancelled:
        return ECANCELED;
    case PortFailure::NotOpen:
        return EBADF;
    case PortFailure::InputOutput:
    // Other shares EIO with InputOutput, so failureOf reads it back as InputOutput.
    case PortFailure::Other:
        return EIO;
    case PortFailure::TimedOut:
        return ETIMEDOUT;
    }
    return EIO;
}

PortFailure failureOf(int code)
{
    switch (code) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return PortFailure::NoDevice;
    case ENOTTY:
        return PortFailure::NotSerial;
    case EBUSY:
    case EWOULDBLOCK:
        return PortFailure::Busy;
    case EACCES:
    case EPERM:
        return PortFailure::NoPermission;
    case EINVAL:
        return PortFailure::Invalid;
    case ECANCELED:
        return PortFailure::Cancelled;
    case EBADF:
        return PortFailure::NotOpen;
    case EIO:
        return PortFailure::InputOutput;
    case ETIMEDOUT:
        return PortFailure::TimedOut;
    default:
        return PortFailure::Other;
    }
}

std::string failureText(int code) { return std::strerror(code); }

} // namespace zuvezuz::serial
