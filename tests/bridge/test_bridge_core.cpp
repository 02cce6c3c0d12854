// The bridge's translator and readers without a broker: commands from JSON to
// the bytes on the wire, refusals, what is published when, and what waits
// while the broker is away or slow.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "bridge.h"
#include "command_fixture.h"
#include "command_json.h"
#include "home_assistant.h"
#include "ipv4_text.h"
#include "json_value.h"
#include "reconnect_pause.h"
#include "status_edge_cases.h"

#include <set>

using namespace zuvezuz;
using namespace zuvezuz::bridge;
using namespace std::chrono_literals;

namespace {

// Keeps its own copies of topic and payload, because publish() receives them as a reference and a
// view that need not outlive the call.
struct Published {
    QString topic;
    QByteArray payload;
    int qos = 0;
    bool retain = false;
};

// A broker connection that takes `room` messages (-1: any number).
class FakeSink final : public MessageSink {
public:
    // Each accepted message uses up one place: with room at 1 the first call is kept and leaves 0,
    // and the second returns false without recording anything. A negative room skips both checks
    // and is not counted down.
    bool publish(const std::string& topic, std::string_view payload, int qos, bool retain) override
    {
        if (room == 0)
            return false;
        if (room > 0)
            --room;
        // The payload is copied by its length, not up to a NUL, so binary or embedded zero bytes
        // would show up in a comparison.
        messages.append({ QString::fromStdString(topic),
            QByteArray(payload.data(), qsizetype(payload.size())), qos, retain });
        return true;
    }
    // Returns copies in the order of publishing, so a test may take [0] as the first message on
    // the topic and [1] as the next one.
    [[nodiscard]] QList<Published> on(const QString& topic) const
    {
        QList<Published> found;
        for (const Published& message : messages)
            if (message.topic == topic)
                found << message;
        return found;
    }
    QList<Published> messages;
    int room = -1;
};

// Records each datagram with its destination instead of sending it. The tests here leave `failure`
// at its default, and with that the commands count as sent.
class FakeSender final : public CommandSender {
public:
    std::string sendCommand(
        std::uint32_t address, std::uint16_t port, const CommandDatagram& datagram) override
    {
        sent.append({ address, port,
            QByteArray(
                reinterpret_cast<const char*>(datagram.data()), qsizetype(datagram.size())) });
        return failure;
    }
    struct Sent {
        std::uint32_t address;
        std::uint16_t port;
        QByteArray bytes;
    };
    QList<Sent> sent;
    std::string failure;
};

constexpr std::uint32_t kBoardA = 0x7F000101; // 127.0.1.1
constexpr std::uint32_t kBoardB = 0x7F000102;

// A bridge with board "a" listed at 127.0.1.1 (commands to port 7000).
struct Rig {
    // The bridge also gets `start` as its starting time. Tests state times as `start` plus an
    // offset and pass them in, so timeouts and rate limits are exercised without sleeping.
    explicit Rig(BridgeSettings settings = {})
        : bridge(std::move(settings), { { "a", kBoardA, 7000 } }, sender, start)
    {
    }
    // The two times are independent: `us` is the stamp that ends up in the published record, while
    // `at` drives offline detection and the rate limit. A test can therefore change one and hold
    // the other still.
    void datagram(std::uint32_t from, const QByteArray& bytes, Clock::time_point at,
        std::int64_t us = 1'700'000'000'000'000)
    {
        const std::string ip = formatIPv4(from);
        bridge.statusReceived(from,
            { us, ip, 8000,
                { reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    std::size_t(bytes.size()) } },
            at);
    }
    // `start` and `sender` must stay declared before `bridge`. Members are initialised in
    // declaration order, and the constructor hands both to the bridge. Destruction runs the other
    // way round, so the bridge goes while its sink and sender still exist.
    Clock::time_point start = Clock::now();
    FakeSender sender;
    FakeSink sink;
    Bridge bridge;
};

// Builds the expected payload with appendStatusJson itself. Comparing with it shows that the
// bridge passes on the right bytes, address and time, not that the JSON format is right. The port
// 8000 must match the one in Rig::datagram.
QByteArray recordOf(const QByteArray& bytes, const char* from, std::int64_t us)
{
    std::string out;
    appendStatusJson(out,
        { us, from, 8000,
            { reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                std::size_t(bytes.size()) } });
    out.pop_back(); // the line end
    return QByteArray::fromStdString(out);
}

} // namespace

// Qt Test finds the tests through the private slots and calls a slot ending in _data first, to
// supply the rows of the test with the same name. The class has no fields: a test builds what it
// needs, so nothing carries over to the next one.
class TestBridgeCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void jsonReader_data();
    void jsonReader();
    void commands_data();
    void commands();
    void missingFieldsKeepTheLastValuesSent();
    void commandsThatAreNotSent_data();
    void commandsThatAreNotSent();
    void statusAndAvailability();
    void listedBoardThatStaysSilentGoesOffline();
    void whileAwayOnlyTheNewestStatusWaits();
    void slowBrokerNeverQueuesMoreThanOnePerBoard();
    void onChangeIgnoresTheTime();
    void maxRatePublishesTheNewestLater();
    void homeAssistantDiscovery();
    void boardTableIsBounded();
    void reconnectPausesGrowWithJitter_data();
    void reconnectPausesGrowWithJitter();
    void reconnectPausesVary();
};

void TestBridgeCore::jsonReader_data()
{
    QTest::addColumn<QByteArray>("text");
    // The text is searched for within the reason, so a row may leave out the byte position where
    // it doesn't matter.
    QTest::addColumn<QString>("error"); // empty: valid

    QTest::newRow("object") << QByteArray(R"( {"a":[1,-2.5e+3,{"b":null}],"c":true} )") << "";
    QTest::newRow("escapes and UTF-8") << QByteArray(R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00)"
                                                     "\xC3\xA9\xF0\x9F\x98\x80\"")
                                       << "";
    QTest::newRow("empty") << QByteArray() << "a value is missing at byte 0";
    QTest::newRow("open object") << QByteArray("{") << "expected a field name";
    // Bytes 0 to 3 are the brace and the quoted name and byte 4 is the space, so the position
    // reported is that of the 1, after blanks are skipped.
    QTest::newRow("no colon") << QByteArray(R"({"a" 1})") << "expected ':' at byte 5";
    QTest::newRow("trailing comma") << QByteArray("[1,]") << "expected a value at byte 3";
    // A leading 0 is already a complete number, which makes the 1 at byte 1 left-over text and not
    // a bad digit.
    QTest::newRow("leading zero") << QByteArray("01")
                                  << "unexpected text after the value at byte 1";
    QTest::newRow("bare dot") << QByteArray("1.") << "expected digits after '.'";
    QTest::newRow("text after") << QByteArray("{} x")
                                << "unexpected text after the value at byte 3";
    QTest::newRow("word") << QByteArray("tru") << "unknown word";
    QTest::newRow("single quotes") << QByteArray("{'a':1}") << "expected a field name";
    QTest::newRow("control in string") << QByteArray("\"a\x01\"") << "a control character";
    QTest::newRow("lone high surrogate") << QByteArray(R"("\ud800")") << "high surrogate";
    QTest::newRow("lone low surrogate") << QByteArray(R"("\udc00")") << "low surrogate";
    // C0 AF spells '/' (0x2F) in two bytes where one is enough, which UTF-8 forbids.
    QTest::newRow("overlong UTF-8") << QByteArray("\"\xC0\xAF\"") << "not UTF-8";
    // ED A0 80 would decode to U+D800, a surrogate, which has no valid UTF-8 form.
    QTest::newRow("encoded surrogate") << QByteArray("\"\xED\xA0\x80\"") << "not UTF-8";
    QTest::newRow("cut UTF-8") << QByteArray("\"\xE2\x82\"") << "not UTF-8";
    QTest::newRow("unterminated") << QByteArray(R"("abc)") << "ends inside a string";
    // This row and the next fix the limit from both sides: 16 nested arrays pass and 17 are
    // refused.
    QTest::newRow("16 deep") << QByteArray(16, '[') + QByteArray(16, ']') << "";
    QTest::newRow("17 deep") << QByteArray(17, '[') + QByteArray(17, ']') << "nested too deeply";
    // The length 3 is needed: without it QByteArray would stop at the NUL and hold the valid text
    // {}.
    QTest::newRow("NUL byte") << QByteArray("{}\0", 3) << "unexpected text";
}

void TestBridgeCore::jsonReader()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    std::string reason;
    // The view carries the length, so a NUL byte reaches the parser as part of the text, and an
    // empty input is a view of length 0.
    const auto value
        = parseJson(std::string_view(text.constData(), std::size_t(text.size())), reason);
    if (error.isEmpty()) {
        QVERIFY2(value, reason.c_str());
        // Of the valid rows only the escapes row is a string, so its decoded text is written here
        // directly. Another valid string row would need an expected text of its own.
        if (value->kind == JsonValue::Kind::String)
            QCOMPARE(QString::fromStdString(value->text),
                QStringLiteral("\"\\/\b\f\n\r\t\u00e9\U0001F600\u00e9\U0001F600"));
    } else {
        QVERIFY(!value);
        QVERIFY2(QString::fromStdString(reason).contains(error), reason.c_str());
    }
}

void TestBridgeCore::commands_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    // The fixture takes outputs, pwm and control as hex: 128 is 80 and 100 is 64.
    QTest::newRow("every field") << QByteArray(R"({"outputs":[1,2,3,4],"pwm":128,"control":100})")
                                 << commandFixture("01020304", "80", "64");
    // Control is left out because its limit is 100, not 255; it stays at 0, since nothing was sent
    // before.
    QTest::newRow("upper limits") << QByteArray(R"({"outputs":[255,255,255,255],"pwm":255})")
                                  << commandFixture("FFFFFFFF", "FF", "00");
    QTest::newRow("empty object: the last values again")
        << QByteArray("{}") << commandFixture("00000000", "00", "00");
    // Exponents and fractions are fine as long as the value is whole: 1e1 is 10 (0A), 2.0 is 02,
    // and the outputs -0, 0.0, 1E0 and 16 become 00 00 01 10.
    QTest::newRow("whole numbers written otherwise")
        << QByteArray(R"( { "control" : 1e1 , "pwm" : 2.0, "outputs":[-0,0.0,1E0,16] } )")
        << commandFixture("00000110", "02", "0A");
    QTest::newRow("escaped field name")
        << QByteArray(R"({"p\u0077m":7})") << commandFixture("00000000", "07", "00");
}

void TestBridgeCore::commands()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    Rig rig;
    rig.bridge.attach(&rig.sink);
    // The board's name is taken from the middle of the topic, and the final false marks the
    // command as not retained.
    rig.bridge.messageReceived("zuvezuz/a/set", payload.toStdString(), false);
    QCOMPARE(rig.sink.on("zuvezuz/a/error").size(), 0);
    // A failed QCOMPARE leaves the function, so this check also guards the index 0 below.
    QCOMPARE(rig.sender.sent.size(), 1);
    QCOMPARE(rig.sender.sent[0].address, kBoardA);
    QCOMPARE(rig.sender.sent[0].port, 7000);
    QCOMPARE(rig.sender.sent[0].bytes.toHex(' '), expected.toHex(' '));
}

void TestBridgeCore::missingFieldsKeepTheLastValuesSent()
{
    Rig rig;
    rig.bridge.attach(&rig.sink);
    // The first command sets pwm 7 and control 3 with outputs still 0. The second changes just the
    // outputs, the third is refused, and the last changes control to 4 and repeats the rest. That
    // makes three datagrams from four messages.
    for (const char* payload : { R"({"pwm":7,"control":3})", R"({"outputs":[9,8,7,6]})",
             R"({"pwm":300})", R"({"control":4})" })
        rig.bridge.messageReceived("zuvezuz/a/set", payload, false);
    // The refused pwm 300 changed nothing.
    QCOMPARE(rig.sender.sent.size(), 3);
    QCOMPARE(rig.sender.sent[0].bytes, commandFixture("00000000", "07", "03"));
    QCOMPARE(rig.sender.sent[1].bytes, commandFixture("09080706", "07", "03"));
    QCOMPARE(rig.sender.sent[2].bytes, commandFixture("09080706", "07", "04"));
    QCOMPARE(rig.bridge.counts().commandsSent, std::int64_t(3));
    QCOMPARE(rig.bridge.counts().commandsRefused, std::int64_t(1));
}

void TestBridgeCore::commandsThatAreNotSent_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("retained");
    QTest::addColumn<QString>("reason");

    const QString set = QStringLiteral("zuvezuz/a/set");
    QTest::newRow("pwm 256") << set << QByteArray(R"({"pwm":256})") << false
                             << "pwm: 256 is out of range 0..255";
    QTest::newRow("control 101") << set << QByteArray(R"({"control":101})") << false
                                 << "control: 101 is out of range 0..100";
    // Outputs are counted from 1 in the reason, so the third value in the list is named output 3.
    QTest::newRow("output -1") << set << QByteArray(R"({"outputs":[1,2,-1,4]})") << false
                               << "output 3: -1 is out of range 0..255";
    // The reason repeats the number as it was written, although it fits no 64-bit integer.
    QTest::newRow("huge") << set << QByteArray(R"({"pwm":99999999999999999999999})") << false
                          << "pwm: 99999999999999999999999 is out of range 0..255";
    // Beyond the largest double (about 1.8e308), so it must be refused as out of range and not end
    // up as infinity.
    QTest::newRow("1e400") << set << QByteArray(R"({"pwm":1e400})") << false
                           << "pwm: 1e400 is out of range";
    QTest::newRow("fraction") << set << QByteArray(R"({"pwm":1.5})") << false
                              << "pwm: 1.5 is not a whole number";
    QTest::newRow("text") << set << QByteArray(R"({"pwm":"1"})") << false << "pwm must be a number";
    QTest::newRow("three outputs") << set << QByteArray(R"({"outputs":[1,2,3]})") << false
                                   << "outputs must be a list of four numbers";
    QTest::newRow("unknown field")
        << set << QByteArray(R"({"pwm":1,"colour":2})") << false << "unknown field \"colour\"";
    QTest::newRow("twice") << set << QByteArray(R"({"pwm":1,"pwm":2})") << false
                           << "field \"pwm\" is given twice";
    QTest::newRow("array") << set << QByteArray("[1]") << false << "a command is a JSON object";
    QTest::newRow("malformed") << set << QByteArray("pwm=1") << false
                               << "not valid JSON: expected a value at byte 0";
    QTest::newRow("empty") << set << QByteArray() << false << "not valid JSON";
    // 5000 spaces hold no value either, so the expected reason shows that the length is what gets
    // reported.
    QTest::newRow("too long") << set << QByteArray(5000, ' ') << false << "at most 4096 bytes";
    // The payload alone would be accepted; just the retained flag stops it. A broker hands a
    // retained message to each new subscription, so an old command would otherwise be repeated
    // after a reconnect.
    QTest::newRow("retained") << set << QByteArray(R"({"pwm":1})") << true
                              << "a retained command is not sent";
    QTest::newRow("no such board")
        << QStringLiteral("zuvezuz/b/set") << QByteArray("{}") << false << "no board is named b";
}

void TestBridgeCore::commandsThatAreNotSent()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(bool, retained);
    QFETCH(QString, reason);
    Rig rig;
    rig.bridge.attach(&rig.sink);
    // Attaching has already published the bridge's state. Clearing it lets the count below stand
    // for the error alone.
    rig.sink.messages.clear();
    rig.bridge.messageReceived(topic.toStdString(),
        std::string_view(payload.constData(), std::size_t(payload.size())), retained);
    QCOMPARE(rig.sender.sent.size(), 0);
    QCOMPARE(rig.sink.messages.size(), 1);
    const Published& error = rig.sink.messages[0];
    // The error goes to the sibling of the topic the command came on, even for a board that
    // doesn't exist: zuvezuz/b/set is answered on zuvezuz/b/error. The copy is needed because
    // replace() changes the string in place.
    QCOMPARE(error.topic, QString(topic).replace("/set", "/error"));
    QVERIFY2(QString::fromUtf8(error.payload).contains(reason), error.payload.constData());
    QCOMPARE(error.retain, false);
    QCOMPARE(error.qos, 1);
}

void TestBridgeCore::statusAndAvailability()
{
    BridgeSettings settings;
    // Board a is heard at 100 ms and again at 1500 ms, so it is due to go offline at 3500 ms. The
    // other is heard once, at 200 ms, and is due at 2200 ms.
    settings.offlineAfter = 2s;
    Rig rig(settings);
    rig.bridge.attach(&rig.sink);
    const QByteArray abc = status_cases::zerosWith(0, "ABC");
    rig.datagram(kBoardA, abc, rig.start + 100ms, 1'700'000'000'123'456);
    rig.datagram(kBoardB, abc, rig.start + 200ms);

    // Listed boards go by their name, others by their address.
    const QList<Published> status = rig.sink.on("zuvezuz/a/status");
    QCOMPARE(status.size(), 1);
    QCOMPARE(status[0].payload, recordOf(abc, "127.0.1.1", 1'700'000'000'123'456));
    QVERIFY(status[0].retain);
    QCOMPARE(status[0].qos, 1);
    QCOMPARE(rig.sink.on("zuvezuz/127.0.1.2/status").size(), 1);
    QCOMPARE(rig.sink.messages.first().topic, QStringLiteral("zuvezuz/bridge/state"));
    QCOMPARE(rig.sink.messages.first().payload, QByteArray("online"));

    // Returns the availability texts in order. One message with the wrong flags replaces the whole
    // list with a marker text, so the comparison fails and says why.
    const auto availability = [&rig](const char* board) {
        QByteArrayList texts;
        for (const Published& p :
            rig.sink.on(QStringLiteral("zuvezuz/%1/availability").arg(board))) {
            if (!p.retain || p.qos != 1)
                return QByteArrayList { "not retained at QoS 1" };
            texts << p.payload;
        }
        return texts;
    };
    QCOMPARE(availability("a"), QByteArrayList { "online" });
    // Another datagram keeps it online without saying so again.
    rig.datagram(kBoardA, abc, rig.start + 1500ms);
    // tick() returns when it next has something to do, here the earlier of the two deadlines.
    // Reaching that moment exactly already counts as offline.
    QCOMPARE(rig.bridge.tick(rig.start + 2100ms), rig.start + 2200ms);
    QCOMPARE(availability("127.0.1.2"), QByteArrayList { "online" });
    rig.bridge.tick(rig.start + 2200ms);
    QCOMPARE(availability("127.0.1.2"), (QByteArrayList { "online", "offline" }));
    QCOMPARE(availability("a"), QByteArrayList { "online" });
    rig.bridge.tick(rig.start + 3500ms);
    QCOMPARE(availability("a"), (QByteArrayList { "online", "offline" }));
    // A datagram after the timeout brings the board back by itself; no tick is needed.
    rig.datagram(kBoardA, abc, rig.start + 4s);
    QCOMPARE(availability("a"), (QByteArrayList { "online", "offline", "online" }));
}

void TestBridgeCore::listedBoardThatStaysSilentGoesOffline()
{
    BridgeSettings settings;
    settings.offlineAfter = 1s;
    // A board that was never heard is measured from the bridge's start time, so 999 ms is too
    // early and 1 s is due.
    Rig rig(settings);
    rig.bridge.attach(&rig.sink);
    rig.bridge.tick(rig.start + 999ms);
    QCOMPARE(rig.sink.on("zuvezuz/a/availability").size(), 0);
    rig.bridge.tick(rig.start + 1s);
    QCOMPARE(rig.sink.on("zuvezuz/a/availability").size(), 1);
    QCOMPARE(rig.sink.on("zuvezuz/a/availability")[0].payload, QByteArray("offline"));
}

void TestBridgeCore::whileAwayOnlyTheNewestStatusWaits()
{
    Rig rig;
    rig.bridge.attach(&rig.sink);
    rig.datagram(kBoardA, status_cases::zerosWith(0, "1"), rig.start);
    rig.bridge.attach(nullptr); // the broker went away
    rig.sink.messages.clear();
    // Text 3 replaces 2 and 4 replaces 3, which gives the two superseded statuses. Text 5 belongs
    // to the other board and replaces nothing.
    for (const char* text : { "2", "3", "4" })
        rig.datagram(kBoardA, status_cases::zerosWith(0, text), rig.start + 1s);
    rig.datagram(kBoardB, status_cases::zerosWith(0, "5"), rig.start + 1s);
    QCOMPARE(rig.sink.messages.size(), 0);

    rig.bridge.attach(&rig.sink);
    QCOMPARE(rig.sink.messages.first().topic, QStringLiteral("zuvezuz/bridge/state"));
    const QList<Published> a = rig.sink.on("zuvezuz/a/status");
    QCOMPARE(a.size(), 1);
    QVERIFY(a[0].payload.contains(R"("text":"4")"));
    QCOMPARE(rig.sink.on("zuvezuz/127.0.1.2/status").size(), 1);
    // Availability was announced before the break and the list has been cleared since, so this one
    // was sent again on attaching.
    QCOMPARE(rig.sink.on("zuvezuz/a/availability").size(), 1);
    QCOMPARE(rig.bridge.counts().superseded, std::int64_t(2));
    // Counts statuses alone: texts 1, 4 and 5. The state and availability messages are not
    // included.
    QCOMPARE(rig.bridge.counts().published, std::int64_t(3));
}

void TestBridgeCore::slowBrokerNeverQueuesMoreThanOnePerBoard()
{
    Rig rig;
    rig.bridge.attach(&rig.sink);
    rig.sink.messages.clear();
    rig.sink.room = 0; // the window of unconfirmed messages is full
    // Odd numbers go to board a and even ones to the other, 500 each. Every status but the last of
    // each board is replaced, so 2 × 499 = 998 are superseded and 999 and 998 remain.
    for (int i = 0; i < 1000; ++i)
        rig.datagram(i % 2 ? kBoardA : kBoardB, status_cases::zerosWith(0, QByteArray::number(i)),
            rig.start + 1s);
    QCOMPARE(rig.sink.messages.size(), 0);
    rig.sink.room = -1; // confirmations came
    // The fake sink doesn't report that it has room again, so the test has to ask the bridge to
    // send what waits.
    rig.bridge.flush();
    QCOMPARE(rig.sink.on("zuvezuz/a/status").size(), 1);
    QVERIFY(rig.sink.on("zuvezuz/a/status")[0].payload.contains(R"("text":"999")"));
    QCOMPARE(rig.sink.on("zuvezuz/127.0.1.2/status").size(), 1);
    QVERIFY(rig.sink.on("zuvezuz/127.0.1.2/status")[0].payload.contains(R"("text":"998")"));
    QCOMPARE(rig.bridge.counts().superseded, std::int64_t(998));
}

void TestBridgeCore::onChangeIgnoresTheTime()
{
    BridgeSettings settings;
    settings.onChange = true;
    Rig rig(settings);
    rig.bridge.attach(&rig.sink);
    const QByteArray one = status_cases::zerosWith(64, "\x10");
    rig.datagram(kBoardA, one, rig.start, 1);
    rig.datagram(kBoardA, one, rig.start + 1s, 2); // only the time differs
    rig.datagram(kBoardA, status_cases::zerosWith(64, "\x11"), rig.start + 2s, 3);
    // The first content again, yet it is published: a status is compared with the one before it,
    // not with all earlier ones. Of four datagrams three go out and one counts as unchanged.
    rig.datagram(kBoardA, one, rig.start + 3s, 4);
    const QList<Published> status = rig.sink.on("zuvezuz/a/status");
    QCOMPARE(status.size(), 3);
    QCOMPARE(status[1].payload, recordOf(status_cases::zerosWith(64, "\x11"), "127.0.1.1", 3));
    QCOMPARE(rig.bridge.counts().unchanged, std::int64_t(1));
}

void TestBridgeCore::maxRatePublishesTheNewestLater()
{
    BridgeSettings settings;
    settings.maxRate = 2; // one every 500 ms
    Rig rig(settings);
    rig.bridge.attach(&rig.sink);
    // Text 0 goes out at once. Texts 1, 2 and 3 arrive at 100, 200 and 300 ms, inside the 500 ms
    // pause, and each takes the place of the one before.
    for (int i = 0; i < 4; ++i)
        rig.datagram(
            kBoardA, status_cases::zerosWith(0, QByteArray::number(i)), rig.start + i * 100ms);
    QCOMPARE(rig.sink.on("zuvezuz/a/status").size(), 1);
    // Asked early, tick() sends nothing and returns the end of the pause, so the caller knows when
    // to come back.
    QCOMPARE(rig.bridge.tick(rig.start + 400ms), rig.start + 500ms);
    QCOMPARE(rig.sink.on("zuvezuz/a/status").size(), 1);
    rig.bridge.tick(rig.start + 500ms);
    const QList<Published> status = rig.sink.on("zuvezuz/a/status");
    QCOMPARE(status.size(), 2);
    QVERIFY(status[1].payload.contains(R"("text":"3")"));
    // The two are texts 1 and 2, which never went out; text 3 was held as well but has been
    // published.
    QCOMPARE(rig.bridge.counts().rateHeld, std::int64_t(2));
    // The next one may go at 1 s, not before.
    rig.datagram(kBoardA, status_cases::zerosWith(0, "4"), rig.start + 900ms);
    QCOMPARE(rig.sink.on("zuvezuz/a/status").size(), 2);
    rig.datagram(kBoardA, status_cases::zerosWith(0, "5"), rig.start + 1000ms);
    // The datagram and the tick fall on the same moment and together add one message, although
    // text 4 was waiting when 5 arrived.
    rig.bridge.tick(rig.start + 1000ms);
    QCOMPARE(rig.sink.on("zuvezuz/a/status").size(), 3);
}

void TestBridgeCore::homeAssistantDiscovery()
{
    BridgeSettings settings;
    settings.discoveryPrefix = "ha";
    Rig rig(settings);
    rig.bridge.attach(&rig.sink);
    // This board isn't listed, so it can be announced only once it has been heard. Board a needs
    // no datagram for that.
    rig.datagram(0x0AD00414, status_cases::zerosWith(0, "ABC"), rig.start); // 10.208.4.20

    QStringList uniqueIds;
    for (const char* board : { "a", "10.208.4.20" }) {
        const QString id = QString::fromStdString(discoveryId(board));
        QList<Published> configs;
        // The slashes on both sides make the id match a whole topic level, so one board's id can't
        // match inside a longer one.
        for (const Published& p : rig.sink.messages)
            if (p.topic.startsWith("ha/") && p.topic.contains("/zuvezuz_" + id + "/"))
                configs << p;
        QCOMPARE(configs.size(), 6);
        for (const Published& config : configs) {
            QVERIFY(config.retain);
            QVERIFY(config.topic.endsWith("/config"));
            QJsonParseError error;
            const QJsonObject o = QJsonDocument::fromJson(config.payload, &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, config.payload.constData());
            uniqueIds << o["unique_id"].toString();
            QCOMPARE(o["device"].toObject()["name"].toString(), QString::fromLatin1(board));
            const QJsonArray availability = o["availability"].toArray();
            QCOMPARE(availability[0].toObject()["topic"].toString(),
                QStringLiteral("zuvezuz/bridge/state"));
            const QString state = o["state_topic"].toString();
            // The binary sensor shows the availability topic as its state, so only the bridge's
            // state decides whether it is available. The other entities depend on the bridge and
            // on their board.
            if (config.topic.startsWith("ha/binary_sensor/")) {
                QCOMPARE(state, QStringLiteral("zuvezuz/%1/availability").arg(board));
                QCOMPARE(availability.size(), 1);
            } else {
                QCOMPARE(state, QStringLiteral("zuvezuz/%1/status").arg(board));
                QCOMPARE(availability[1].toObject()["topic"].toString(),
                    QStringLiteral("zuvezuz/%1/availability").arg(board));
            }
        }
    }
    // Six entities for each of two boards; a repeated id would make the set smaller than 12.
    QCOMPARE(QSet<QString>(uniqueIds.begin(), uniqueIds.end()).size(), 12);
    const std::vector<std::string> filters = rig.bridge.subscriptions();
    QCOMPARE(filters, (std::vector<std::string> { "zuvezuz/+/set", "ha/status" }));

    rig.sink.messages.clear();
    // Only the message "online" on this topic calls for a new announcement; "offline" must publish
    // nothing.
    rig.bridge.messageReceived("ha/status", "offline", false);
    QCOMPARE(rig.sink.messages.size(), 0);
    rig.bridge.messageReceived("ha/status", "online", false);
    QCOMPARE(rig.sink.messages.size(), 12); // both boards announced again
    // Names that differ only where an id cannot show them get different ids.
    QVERIFY(discoveryId("a.b") != discoveryId("a_b"));
}

void TestBridgeCore::boardTableIsBounded()
{
    Rig rig;
    const QByteArray zeros(80, '\0');
    for (std::uint32_t i = 0; i < Bridge::kMaxBoards + 10; ++i)
        rig.datagram(0x0A000000 + i, zeros, rig.start);
    QCOMPARE(rig.bridge.counts().received, std::int64_t(Bridge::kMaxBoards - 1));
    QCOMPARE(
        rig.bridge.counts().sendersIgnored, std::int64_t(11)); // one listed board is in the table
}

// The nominal pauses double from 0.5 s to 30 s; the random unit scales each
// between half of it (0) and the whole (1).
void TestBridgeCore::reconnectPausesGrowWithJitter_data()
{
    QTest::addColumn<double>("unit");
    QTest::addColumn<QList<int>>("pausesMs");
    QTest::newRow("whole") << 1.0
                           << QList<int> { 500, 1000, 2000, 4000, 8000, 16000, 30000, 30000 };
    QTest::newRow("half") << 0.0 << QList<int> { 250, 500, 1000, 2000, 4000, 8000, 15000, 15000 };
    // Unit 0.5 gives a factor of 0.75: 500 becomes 375 and the capped 30000 becomes 22500.
    // Doubling 16000 would give 32000, so the seventh pause is the first one capped.
    QTest::newRow("three quarters")
        << 0.5 << QList<int> { 375, 750, 1500, 3000, 6000, 12000, 22500, 22500 };
    QTest::newRow("below 0 is 0") << -3.0 << QList<int> { 250, 500, 1000, 2000 };
    QTest::newRow("above 1 is 1") << 7.0 << QList<int> { 500, 1000, 2000, 4000 };
}

void TestBridgeCore::reconnectPausesGrowWithJitter()
{
    QFETCH(double, unit);
    QFETCH(QList<int>, pausesMs);
    ReconnectPause pause([unit] { return unit; });
    // The second round expects the same list from the start, which holds only if reset() returns
    // to the first pause.
    for (int round = 0; round < 2; ++round) { // and again after a connection
        QList<int> got;
        for (qsizetype i = 0; i < pausesMs.size(); ++i)
            got << int(std::chrono::duration_cast<std::chrono::milliseconds>(pause.next()).count());
        QCOMPARE(got, pausesMs);
        pause.reset();
    }
}

// With the system's randomness every pause stays within its bounds, and
// bridges that lost the same broker seldom wait alike.
void TestBridgeCore::reconnectPausesVary()
{
    ReconnectPause pause;
    std::set<Clock::duration::rep> firsts;
    for (int run = 0; run < 200; ++run) {
        Clock::duration nominal = 500ms;
        for (int attempt = 0; attempt < 9; ++attempt) {
            const Clock::duration next = pause.next();
            QVERIFY(next >= nominal / 2 && next <= nominal);
            if (attempt == 0)
                firsts.insert(next.count());
            // The template argument is needed because nominal * 2 and 30s have different types.
            // The nominal pauses run 0.5, 1, 2, 4, 8, 16 and then 30 s.
            nominal = std::min<Clock::duration>(nominal * 2, 30s);
        }
        pause.reset();
    }
    // Leaves room for some equal first pauses among the 200 runs, while a fixed or coarsely
    // stepped pause would fail.
    QVERIFY(firsts.size() > 150);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// here because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBridgeCore)
#include "test_bridge_core.moc"
