// Receiving through the UDP link from real peers on loopback: exact bytes and
// senders, delivery inside nested event loops, bursts, and the drop count.

#include "test_udp_link_support.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace zuvezuz;
using namespace zuvezuz::test;

namespace {

// Datagram `index` of a numbered series: its number in the first two bytes,
// a length that changes from one to the next, filled with its low byte.
QByteArray numbered(int index)
{
    QByteArray bytes(2 + index % 37, char(index));
    bytes[0] = char(index >> 8);
    bytes[1] = char(index);
    return bytes;
}

} // namespace

class TestUdpLinkReceive final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void receivesExactBytes_data();
    void receivesExactBytes();
    void receivesFromAnySender();
    void deliversInsideNestedLoop_data();
    void deliversInsideNestedLoop();
    void keepsWholeBurstInOrder();
    void countsKernelDrops();
    void survivesDeletionWhileReceiving();
    void survivesDeletionWhileSending();
};

void TestUdpLinkReceive::receivesExactBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const int size : { 0, 1, 80, 81, 2048, 2049, 65507 })
        QTest::addRow("%d bytes", size) << payload(size);
}

void TestUdpLinkReceive::receivesExactBytes()
{
    QFETCH(QByteArray, bytes);
    UdpLink link;
    std::vector<Received> received;
    recordReceives(link, received);
    link.open();
    Peer peer;
    peer.sendToLink(bytes);

    QTRY_COMPARE(received.size(), std::size_t(1));
    QCOMPARE(received[0].numberBytes, int(bytes.size()));
    QCOMPARE(received[0].bytes, bytes);
    QCOMPARE(received[0].fromIP, QStringLiteral("127.0.0.1"));
    QCOMPARE(received[0].port, int(peer.port()));

    // The bytes stay after the event; a short buffer gets what fits, no more.
    std::array<char, 81> shortBuffer {};
    const int copied = link.ReadBuffer({ shortBuffer.data(), 80 });
    QCOMPARE(copied, std::min(80, int(bytes.size())));
    QCOMPARE(QByteArray(shortBuffer.data(), copied), bytes.left(80));
    QCOMPARE(shortBuffer[80], '\0');
}

void TestUdpLinkReceive::receivesFromAnySender()
{
    UdpLink link;
    std::vector<Received> received;
    recordReceives(link, received);
    link.open();

    // Each peer sends its own address as text, so every event can be checked.
    std::vector<std::unique_ptr<Peer>> peers;
    for (const char* address : { "127.0.0.1", "127.1.2.3", "127.200.30.4" }) {
        peers.push_back(std::make_unique<Peer>(QHostAddress(QString::fromLatin1(address))));
        QVERIFY(peers.back()->bound);
        peers.back()->sendToLink(address);
    }

    QTRY_COMPARE(received.size(), peers.size());
    for (std::size_t i = 0; i < peers.size(); ++i) {
        QCOMPARE(received[i].fromIP, QString::fromLatin1(received[i].bytes));
        QCOMPARE(received[i].fromIP, peers[i]->socket.localAddress().toString());
        QCOMPARE(received[i].port, int(peers[i]->port()));
    }
}

void TestUdpLinkReceive::deliversInsideNestedLoop_data()
{
    QTest::addColumn<int>("count");
    // All read at the first wake-up: nothing left in the socket to wake the
    // nested loop, yet the rest must reach it.
    QTest::newRow("within one batch") << 10;
    QTest::newRow("over several batches") << 300;
}

// The first datagram's handler runs a nested loop, as a modal box does; the
// others must arrive inside it, in order, each with its own bytes.
void TestUdpLinkReceive::deliversInsideNestedLoop()
{
    QFETCH(int, count);
    UdpLink link;
    link.open();
    std::vector<Received> received;
    QByteArray afterNestedLoop;
    QEventLoop* nestedLoop = nullptr;
    int depth = 0;
    int deepest = 0;

    link.OnDataReceived = [&](UdpLink* sender, int numberBytes, const QString& fromIP, int port) {
        deepest = std::max(deepest, ++depth);
        QByteArray room(100, '\0');
        const int copied = sender->ReadBuffer({ room.data(), std::size_t(room.size()) });
        received.push_back({ numberBytes, fromIP, port, room.left(copied) });
        if (received.size() == 1) {
            QEventLoop loop;
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            nestedLoop = &loop;
            loop.exec();
            nestedLoop = nullptr;
            afterNestedLoop
                = room.left(sender->ReadBuffer({ room.data(), std::size_t(room.size()) }));
        } else if (int(received.size()) == count && nestedLoop != nullptr) {
            nestedLoop->quit();
        }
        --depth;
    };

    Peer peer;
    for (int i = 0; i < count; ++i)
        peer.sendToLink(numbered(i));

    QTRY_COMPARE(int(received.size()), count);
    QCOMPARE(deepest, 2);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(received[std::size_t(i)].bytes, numbered(i));
        QCOMPARE(received[std::size_t(i)].numberBytes, int(numbered(i).size()));
    }
    // After the nested loop the handler sees the datagram last received.
    QCOMPARE(afterNestedLoop, numbered(count - 1));
}

void TestUdpLinkReceive::keepsWholeBurstInOrder()
{
    // Sent before the link gets a chance to read: the burst has to wait in
    // the socket's receive buffer.
    constexpr int count = 5000;
    UdpLink link;
    link.open();
    std::vector<int> order;
    link.OnDataReceived = [&order](UdpLink* sender, int, const QString&, int) {
        std::array<char, 80> bytes {};
        sender->ReadBuffer(bytes);
        order.push_back((std::uint8_t(bytes[0]) << 8 | std::uint8_t(bytes[1])));
    };
    Peer peer;
    QByteArray datagram(80, 'x');
    for (int i = 0; i < count; ++i) {
        datagram[0] = char(i >> 8);
        datagram[1] = char(i);
        peer.sendToLink(datagram);
    }

    QTRY_COMPARE_WITH_TIMEOUT(int(order.size()), count, 20000);
    for (int i = 0; i < count; ++i)
        QCOMPARE(order[std::size_t(i)], i);
    QCOMPARE(link.kernelDrops(), std::optional<std::uint64_t>(0));
}

void TestUdpLinkReceive::countsKernelDrops()
{
    constexpr int count = 300;
    UdpLink link({ .batchSize = 64, .receiveBufferBytes = 4096 });
    QCOMPARE(link.kernelDrops(), std::nullopt);
    int delivered = 0;
    link.OnDataReceived = [&delivered](UdpLink*, int, const QString&, int) { ++delivered; };
    link.open();
    QCOMPARE(link.kernelDrops(), std::optional<std::uint64_t>(0));

    Peer peer;
    for (int i = 0; i < count; ++i)
        peer.sendToLink(QByteArray(80, 'd'));

    // Every datagram is either delivered or counted as dropped.
    QTRY_COMPARE(delivered + int(link.kernelDrops().value_or(0)), count);
    QVERIFY(delivered > 0);
    QVERIFY(*link.kernelDrops() > 0);
}

void TestUdpLinkReceive::survivesDeletionWhileReceiving()
{
    auto* link = new UdpLink;
    link->open();
    int events = 0;
    link->OnDataReceived = [&events](UdpLink* sender, int, const QString&, int) {
        ++events;
        delete sender;
    };
    Peer peer;
    for (int i = 0; i < 5; ++i)
        peer.sendToLink(numbered(i));

    QTRY_COMPARE(events, 1);
    QTest::qWait(50);
    QCOMPARE(events, 1);
}

void TestUdpLinkReceive::survivesDeletionWhileSending()
{
    Peer peer;
    auto* link = new UdpLink;
    link->open();
    link->RemoteHost = QStringLiteral("127.0.0.1");
    link->RemotePort = peer.port();
    link->ReportLevel = 8;
    link->OnStatus = [](UdpLink* sender, const QString&) { delete sender; };

    QVERIFY_THROWS_EXCEPTION(UdpSockError, link->SendBuffer("gone", 4));
    QVERIFY(!peer.holdsDatagram());
}

QTEST_GUILESS_MAIN(TestUdpLinkReceive)
#include "test_udp_link_receive.moc"
