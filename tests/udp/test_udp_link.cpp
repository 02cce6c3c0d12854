// Sending through the UDP link to real peers on loopback: the bytes, the
// events inside SendBuffer and their order, and every way a send is refused.

#include "test_udp_link_support.h"

#include <QTest>

using namespace zuvezuz;
using namespace zuvezuz::test;

namespace {

// A row can't name the real port, because the peer exists only once the test runs. The value lies
// outside 0 to 65535 and differs from the -1 that one row tests as a real input.
constexpr int peersPort = -1000; // row marker: send to the peer's own port

// Turns the peer's state into text, so that an event and the moment it fired can be compared as
// one string.
QString peerState(Peer& peer)
{
    return peer.holdsDatagram() ? QStringLiteral("datagram at peer") : QStringLiteral("peer empty");
}

// Records the events a send fires, with whether the peer already holds the
// datagram at that moment.
struct SendLog {
    // In firing order, for example "status Sending Data, peer empty" and then "sent, datagram at
    // peer".
    QStringList events;
    int invalidHostCalls = 0;

    // The handlers hold references to this log and to the peer, so both must be alive whenever the
    // link fires an event. Handlers set earlier are replaced, so a test with its own OnInvalidHost
    // sets it after this call.
    void attach(UdpLink& link, Peer& peer)
    {
        link.OnStatus = [this, &peer](UdpLink*, const QString& status) {
            events << QStringLiteral("status %1, %2").arg(status, peerState(peer));
        };
        link.OnDataSend = [this, &peer](UdpLink*) {
            events << QStringLiteral("sent, %1").arg(peerState(peer));
        };
        // Counts the call but leaves the flag alone, so the invalid host stays unhandled.
        link.OnInvalidHost = [this](bool&) { ++invalidHostCalls; };
    }
};

// Points the link at the peer with a report level at which the status event fires. A test that
// needs another host, port or level must set it after this call, or it is overwritten.
void openLink(UdpLink& link, const Peer& peer)
{
    link.open();
    link.RemoteHost = QStringLiteral("127.0.0.1");
    link.RemotePort = peer.port();
    link.ReportLevel = 8;
}

// 65507 is the most a UDP datagram can carry over IPv4: 65535 less 20 bytes of IP header and 8 of
// UDP header. refusesUnusableDestinations tries one byte more.
void addPayloadRows()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const int size : { 1, 80, 2048, 2049, 65507 })
        QTest::addRow("%d bytes", size) << payload(size);
}

} // namespace

// There is no shared fixture: each test makes its own peer and link as locals, so no settings or
// handlers pass from one row to the next. The local port must be free again for each row, since
// sendsExactBytes requires the link to get linkPort itself.
class TestUdpLink final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsExactBytes_data() { addPayloadRows(); }
    void sendsExactBytes();
    void firesEventsInsideSend_data();
    void firesEventsInsideSend();
    void handlesEmptyBuffer_data();
    void handlesEmptyBuffer();
    void handlesInvalidHost_data();
    void handlesInvalidHost();
    void readsHostForms_data();
    void readsHostForms();
    void refusesUnusableDestinations_data();
    void refusesUnusableDestinations();
    void sendsWhenLocalPortIsTaken();
};

void TestUdpLink::sendsExactBytes()
{
    QFETCH(QByteArray, bytes);
    Peer peer;
    QVERIFY(peer.bound);
    UdpLink link;
    openLink(link, peer);
    QCOMPARE(link.boundPort(), linkPort);

    // Only `length` bytes go out, whatever follows them in memory.
    const QByteArray withTail = bytes + "TAIL";
    link.SendBuffer(withTail.constData(), int(bytes.size()));

    const auto datagram = peer.take();
    QVERIFY(datagram);
    QCOMPARE(datagram->data(), bytes);
    QCOMPARE(datagram->senderAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(datagram->senderPort(), int(linkPort));
    // With one datagram taken, nothing may be left: the buffer went out once and in one piece.
    QVERIFY(!peer.holdsDatagram());
}

// The peer's state in each string fixes the order: the status comes before the bytes leave, the
// sent event after they have arrived. The status needs level 2 or more, while the sent event comes
// at every level listed.
void TestUdpLink::firesEventsInsideSend_data()
{
    QTest::addColumn<int>("reportLevel");
    QTest::addColumn<QStringList>("expected");
    const QString status = QStringLiteral("status Sending Data, peer empty");
    const QString sent = QStringLiteral("sent, datagram at peer");
    QTest::newRow("level 0") << 0 << QStringList { sent };
    QTest::newRow("level 1, as the window is built") << 1 << QStringList { sent };
    QTest::newRow("level 2") << 2 << QStringList { status, sent };
    QTest::newRow("level 8, as after activation") << 8 << QStringList { status, sent };
}

void TestUdpLink::firesEventsInsideSend()
{
    QFETCH(int, reportLevel);
    QFETCH(QStringList, expected);
    Peer peer;
    UdpLink link;
    SendLog log;
    log.attach(link, peer);
    openLink(link, peer);
    // Has to follow openLink, which sets the level to 8.
    link.ReportLevel = reportLevel;

    link.SendBuffer("status", 6);
    // Checked before the event loop runs: every event came inside the call.
    QCOMPARE(log.events, expected);
    QCOMPARE(log.invalidHostCalls, 0);
}

// The length column is what the caller passes. The handled flag, replacement and replacementLength
// are what the handler writes back through its references.
void TestUdpLink::handlesEmptyBuffer_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<int>("replacementLength");
    QTest::addColumn<QByteArray>("sent"); // empty: the send throws

    QTest::newRow("no handler") << 0 << false << false << QByteArray() << 0 << QByteArray();
    // Usable data is supplied here, but without the flag it must be ignored.
    QTest::newRow("not handled") << 0 << true << false << QByteArray("abc") << 3 << QByteArray();
    QTest::newRow("handled, length left 0")
        << 0 << true << true << QByteArray("abc") << 0 << QByteArray();
    QTest::newRow("handled with data")
        << 0 << true << true << QByteArray("abc") << 3 << QByteArray("abc");
    // The length decides, not the size of the buffer: 2 of the 6 bytes go out.
    QTest::newRow("handled, part of the data")
        << 0 << true << true << QByteArray("abcdef") << 2 << QByteArray("ab");
    // A single NUL is real data. The array has size 1, so isEmpty() is false and the row counts as
    // one that sends.
    QTest::newRow("handled, NUL byte")
        << 0 << true << true << QByteArray(1, '\0') << 1 << QByteArray(1, '\0');
    // Five bytes asked of a three-byte array: the send is refused instead of reading past its end.
    QTest::newRow("handled, length beyond the data")
        << 0 << true << true << QByteArray("abc") << 5 << QByteArray();
    QTest::newRow("handled, negative length")
        << 0 << true << true << QByteArray("abc") << -1 << QByteArray();
    // A negative length takes the same path as zero, and the handler is shown the -5 unchanged.
    QTest::newRow("negative length given")
        << -5 << true << false << QByteArray() << 0 << QByteArray();
}

void TestUdpLink::handlesEmptyBuffer()
{
    QFETCH(int, length);
    QFETCH(bool, withHandler);
    QFETCH(bool, handled);
    QFETCH(QByteArray, replacement);
    QFETCH(int, replacementLength);
    QFETCH(QByteArray, sent);
    Peer peer;
    UdpLink link;
    SendLog log;
    log.attach(link, peer);
    openLink(link, peer);

    int calls = 0;
    if (withHandler) {
        link.OnBufferInvalid = [&](bool& isHandled, QByteArray& buff, int& bufferLength) {
            ++calls;
            QVERIFY(!isHandled);
            QCOMPARE(bufferLength, length);
            isHandled = handled;
            buff = replacement;
            bufferLength = replacementLength;
        };
    }

    if (sent.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(UdpSockError, link.SendBuffer("unused", length));
        // openLink set level 8, so an empty log means the refusal came before the status event.
        QVERIFY(log.events.isEmpty());
        QVERIFY(!peer.holdsDatagram());
    } else {
        link.SendBuffer("unused", length);
        QCOMPARE(log.events.size(), 2);
        const auto datagram = peer.take();
        QVERIFY(datagram);
        QCOMPARE(datagram->data(), sent);
    }
    // The handler is asked exactly once, even if what it supplies can't be sent.
    QCOMPARE(calls, withHandler ? 1 : 0);
}

// A null answer and an empty one differ: the default-constructed QString is null, which the
// handler in the test reads as a cancel.
void TestUdpLink::handlesInvalidHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<QString>("answer"); // null: the operator cancels
    QTest::addColumn<bool>("sends");

    const QString cancel;
    const QString loopback = QStringLiteral("127.0.0.1");
    QTest::newRow("empty part, no handler") << "10..4.20" << false << cancel << false;
    QTest::newRow("empty part, cancelled") << "10..4.20" << true << cancel << false;
    QTest::newRow("empty part, answered") << "10..4.20" << true << loopback << true;
    QTest::newRow("part above 255, answered") << "256.1.1.1" << true << loopback << true;
    QTest::newRow("empty host, answered") << "" << true << loopback << true;
    // The .invalid domain is reserved, so this name can't belong to a real host.
    QTest::newRow("unknown name, answered") << "no-such-host.invalid" << true << loopback << true;
    // The handler reports success, but the new host is bad too. The expected single call shows
    // that the link doesn't ask a second time.
    QTest::newRow("answered with another bad host") << "10..4.20" << true << "still..bad" << false;
    QTest::newRow("answered unchanged") << "10..4.20" << true << "10..4.20" << false;
    // This answer can be read as an address, yet it is no usable destination, so the send still
    // fails.
    QTest::newRow("answered with 0.0.0.0") << "10..4.20" << true << "0.0.0.0" << false;
}

void TestUdpLink::handlesInvalidHost()
{
    QFETCH(QString, host);
    QFETCH(bool, withHandler);
    QFETCH(QString, answer);
    QFETCH(bool, sends);
    Peer peer;
    UdpLink link(withTestNames());
    SendLog log;
    log.attach(link, peer);
    openLink(link, peer);
    link.RemoteHost = host;

    int calls = 0;
    if (withHandler) {
        // Replaces the counting handler from attach, so calls does the counting here. The new host
        // is handed back through link.RemoteHost itself, and the flag tells the link to try it.
        link.OnInvalidHost = [&](bool& handled) {
            ++calls;
            QVERIFY(!handled);
            QCOMPARE(link.RemoteHost, host);
            if (!answer.isNull()) {
                link.RemoteHost = answer;
                handled = true;
            }
        };
    } else {
        // attach has already installed a handler, so it must be removed for the row that has none.
        link.OnInvalidHost = nullptr;
    }

    if (sends) {
        link.SendBuffer("hello", 5);
        const auto datagram = peer.take();
        QVERIFY(datagram);
        QCOMPARE(datagram->data(), QByteArray("hello"));
        QCOMPARE(log.events.size(), 2);
    } else {
        QVERIFY_THROWS_EXCEPTION(UdpSockError, link.SendBuffer("hello", 5));
        QVERIFY(log.events.isEmpty());
        QVERIFY(!peer.holdsDatagram());
    }
    QCOMPARE(calls, withHandler ? 1 : 0);
}

// Numeric hosts follow the classic inet_aton rules: a leading 0 means octal, 0x means hex, and the
// last part fills all the bytes that remain. So 010 is 8, the 1 in 127.1 fills three bytes, and
// 2130706435 is 0x7F000003, or 127.0.0.3.
void TestUdpLink::readsHostForms_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("peerAddress");
    QTest::newRow("octal last part") << "127.0.0.010"
                                     << "127.0.0.8";
    QTest::newRow("two parts") << "127.1"
                               << "127.0.0.1";
    QTest::newRow("hex and fill") << "0x7f.2"
                                  << "127.0.0.2";
    QTest::newRow("one number") << "2130706435"
                                << "127.0.0.3";
    // Reading stops at the space, and the rest of the text is ignored.
    QTest::newRow("text after a space") << "127.0.0.1 x"
                                        << "127.0.0.1";
    QTest::newRow("host name") << "localhost"
                               << "127.0.0.1";
}

void TestUdpLink::readsHostForms()
{
    QFETCH(QString, host);
    QFETCH(QString, peerAddress);
    Peer peer { QHostAddress(peerAddress) };
    QVERIFY(peer.bound);
    UdpLink link(withTestNames());
    SendLog log;
    log.attach(link, peer);
    openLink(link, peer);
    link.RemoteHost = host;

    link.SendBuffer("form", 4);
    const auto datagram = peer.take();
    QVERIFY(datagram);
    QCOMPARE(datagram->data(), QByteArray("form"));
    // All these forms must be accepted as they are, without asking for another host.
    QCOMPARE(log.invalidHostCalls, 0);
}

// Rows with attempted false are refused before any event. In the others the status has already
// fired when the network layer says no.
void TestUdpLink::refusesUnusableDestinations_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("attempted"); // got as far as "Sending Data"

    QTest::newRow("0.0.0.0") << "0.0.0.0" << peersPort << 80 << false;
    QTest::newRow("0.0.0.0 as one part") << "0" << peersPort << 80 << false;
    QTest::newRow("0.0.0.0 in hex") << "0x0.0" << peersPort << 80 << false;
    QTest::newRow("port 0") << "127.0.0.1" << 0 << 80 << false;
    QTest::newRow("negative port") << "127.0.0.1" << -1 << 80 << false;
    QTest::newRow("port 65536") << "127.0.0.1" << 65536 << 80 << false;
    // 65536 plus the marker is 64536, a second marker that the test turns into 65536 plus the
    // peer's port. Cut to 16 bits, that sum is the peer's port again: 65536 + 40000 would become
    // 40000, and the datagram would arrive.
    QTest::newRow("port that would wrap to the peer's")
        << "127.0.0.1" << 65536 + peersPort << 80 << false;
    // The network layer refuses these: the send must not pass for done.
    QTest::newRow("broadcast without permission") << "255.255.255.255" << peersPort << 80 << true;
    QTest::newRow("datagram over 65507 bytes") << "127.0.0.1" << peersPort << 65508 << true;
}

void TestUdpLink::refusesUnusableDestinations()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, size);
    QFETCH(bool, attempted);
    Peer peer;
    UdpLink link;
    SendLog log;
    log.attach(link, peer);
    openLink(link, peer);
    link.RemoteHost = host;
    if (port == peersPort)
        link.RemotePort = peer.port();
    else if (port == 65536 + peersPort)
        link.RemotePort = 65536 + peer.port();
    else
        link.RemotePort = port;

    const QByteArray bytes = payload(size);
    QVERIFY_THROWS_EXCEPTION(UdpSockError, link.SendBuffer(bytes.constData(), int(bytes.size())));
    // The sent event is missing from both lists: a refused send must never report success.
    const QStringList expected = attempted
        ? QStringList { QStringLiteral("status Sending Data, peer empty") }
        : QStringList {};
    QCOMPARE(log.events, expected);
    // These hosts can all be read, so the operator isn't asked for another; the exception is the
    // only answer.
    QCOMPARE(log.invalidHostCalls, 0);
    QVERIFY(!peer.holdsDatagram());
}

// With linkPort held by another socket, open falls back to a different port without complaint. The
// link must then both send from that port and receive on it.
void TestUdpLink::sendsWhenLocalPortIsTaken()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, linkPort));
    Peer peer;
    UdpLink link;
    std::vector<Received> received;
    recordReceives(link, received);
    SendLog log;
    log.attach(link, peer);
    openLink(link, peer); // no exception, no event
    QVERIFY(log.events.isEmpty());

    link.SendBuffer("ping", 4);
    const auto datagram = peer.take();
    QVERIFY(datagram);
    QCOMPARE(datagram->data(), QByteArray("ping"));
    QVERIFY(datagram->senderPort() != int(linkPort));
    QCOMPARE(datagram->senderPort(), link.boundPort());

    // Port 5002 belongs to the holder; answers to the picked port still come in.
    peer.sendToLink("to 5002");
    // Sent second on purpose: if the link also got the datagram meant for the holder, that one
    // would be expected first in received, and the checks would fail.
    peer.sendToLink("answer", quint16(datagram->senderPort()));
    QTRY_COMPARE(received.size(), std::size_t(1));
    QCOMPARE(received[0].bytes, QByteArray("answer"));
    QVERIFY(holder.waitForReadyRead(2000));
    QCOMPARE(holder.receiveDatagram().data(), QByteArray("to 5002"));
}

// Sockets and QTRY_COMPARE need an event loop, so a core application is created, but no GUI.
QTEST_GUILESS_MAIN(TestUdpLink)
#include "test_udp_link.moc"
