#pragma once
// The window's UDP socket component: one IPv4 socket bound to LocalPort on
// all addresses, plain settings, SendBuffer/ReadBuffer, and its events run on
// the owner's event loop (also inside a modal box's loop). No widgets.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <span>
#include <stdexcept>

namespace zuvezuz {

// What SendBuffer raises for every failure.
class UdpSockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UdpLink : public QObject {
    Q_OBJECT
public:
    explicit UdpLink(QObject *parent = nullptr);
    ~UdpLink() override;

    // Plain settings: writing them sets off nothing (no lookup, no rebind).
    QString RemoteHost;
    int RemotePort = 8000;
    int LocalPort = 5002;
    int ReportLevel = 1;

    // Creates the socket and binds it to LocalPort on all IPv4 addresses.
    // A port that is taken is no error (nothing is shown; sends still work
    // from a port the system picks). Throws UdpSockError only when no socket
    // can be made at all.
    void open();

    // Sends the first `length` bytes of `buff` to RemoteHost:RemotePort.
    // Throws UdpSockError on failure. Fires OnBufferInvalid, OnInvalidHost,
    // OnStatus ("Sending Data", level 2) and OnDataSend inside the call.
    void SendBuffer(const char *buff, int length);

    // Copies the datagram last received into `buff` (never more than
    // buff.size() bytes) and returns the count copied.
    int ReadBuffer(std::span<char> buff);

    // Events, like closures of a component: unset ones are skipped.
    std::function<void(UdpLink *sender, int numberBytes, const QString &fromIP, int port)>
        OnDataReceived;
    std::function<void(UdpLink *sender)> OnDataSend;
    std::function<void(UdpLink *sender, const QString &status)> OnStatus;
    std::function<void(bool &handled)> OnInvalidHost;
    std::function<void(bool &handled, QByteArray &buff, int &length)> OnBufferInvalid;
};

} // namespace zuvezuz
