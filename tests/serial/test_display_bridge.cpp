// The crossing from the monitor's thread to the window's thread: steps run
// on the window's thread in order, and closing the bridge releases a
// waiting monitor at once, also from inside a modal box.
#include <QtTest>

#include "display_bridge.h"

#include <atomic>
#include <future>
#include <thread>

using namespace zuvezuz;

namespace {

// Window side that records the thread each step ran on and can open a
// modal-like nested loop for a message.
class WindowSide final : public MonitorDisplay {
public:
    bool appendToMemo1(std::string_view text) final { return note("append " + std::string(text)); }
    bool setLabel10Caption(std::string_view caption) final
    {
        return note("caption " + std::string(caption));
    }
    bool showMessage(std::string_view text) final
    {
        note("message " + std::string(text));
        if (duringMessage)
            duringMessage();
        return true;
    }
    bool note(const std::string& step)
    {
        steps << QString::fromStdString(step);
        threads << QThread::currentThread();
        return true;
    }
    QStringList steps;
    QList<QThread*> threads;
    std::function<void()> duringMessage;
};

template <typename F> auto runOnOtherThread(F f)
{
    return std::async(std::launch::async, std::move(f));
}

template <typename Future> bool serveUntilReady(Future& future, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

class TestDisplayBridge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsRunOnTheWindowThreadInOrder();
    void closeReleasesAWaitingStep();
    void closeFromInsideAModalStep();
    void closedBridgeTouchesNothing();
};

void TestDisplayBridge::stepsRunOnTheWindowThreadInOrder()
{
    WindowSide window;
    DisplayBridge bridge(window);
    auto monitor = runOnOtherThread([&] {
        return bridge.appendToMemo1("A 0x41 ") && bridge.setLabel10Caption("EEPROM LOADED!")
            && bridge.showMessage("<CE-8>") && bridge.appendToMemo1("B 0x42 ")
            && bridge.showBlock("N 0x4E ", 2);
    });
    QVERIFY(serveUntilReady(monitor));
    QVERIFY(monitor.get());
    QCOMPARE(window.steps,
        QStringList(
            { "append A 0x41 ", "caption EEPROM LOADED!", "message <CE-8>", "append B 0x42 ",
                "append N 0x4E ", "caption EEPROM LOADED!", "caption EEPROM LOADED!" }));
    for (QThread* thread : window.threads)
        QCOMPARE(thread, QThread::currentThread());
}

void TestDisplayBridge::closeReleasesAWaitingStep()
{
    WindowSide window;
    auto bridge = std::make_unique<DisplayBridge>(window);
    std::promise<void> calling;
    auto monitor = runOnOtherThread([&] {
        calling.set_value();
        return bridge->appendToMemo1("late");
    });
    calling.get_future().wait();
    // The window's thread does not serve events (it is busy closing): the
    // step stays pending until the bridge is closed.
    QCOMPARE(monitor.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    bridge->close();
    QCOMPARE(monitor.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    QVERIFY(!monitor.get());
    bridge.reset();
    QCoreApplication::processEvents();
    QVERIFY(window.steps.isEmpty());
}

void TestDisplayBridge::closeFromInsideAModalStep()
{
    WindowSide window;
    DisplayBridge bridge(window);
    std::atomic<bool> monitorEnded { false };
    std::thread monitor;
    // The window closes while the monitor's box is open: its close marks
    // the bridge closed and joins the monitor from inside the box's loop.
    window.duringMessage = [&] {
        QEventLoop box;
        QTimer::singleShot(20, &box, [&] {
            bridge.close();
            monitor.join();
            box.quit();
        });
        box.exec();
    };
    monitor = std::thread([&] {
        const bool shown = bridge.showMessage("<CE-995>");
        const bool appended = bridge.appendToMemo1("after");
        monitorEnded = !shown && !appended;
    });
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.joinable(), 5000);
    QVERIFY(monitorEnded);
    QCOMPARE(window.steps, QStringList { "message <CE-995>" });
}

void TestDisplayBridge::closedBridgeTouchesNothing()
{
    WindowSide window;
    DisplayBridge bridge(window);
    bridge.close();
    auto monitor
        = runOnOtherThread([&] { return bridge.appendToMemo1("x") || bridge.showMessage("y"); });
    QCOMPARE(monitor.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    QVERIFY(!monitor.get());
    QCoreApplication::processEvents();
    QVERIFY(window.steps.isEmpty());
}

QTEST_GUILESS_MAIN(TestDisplayBridge)
#include "test_display_bridge.moc"
