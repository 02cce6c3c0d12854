// The window on small screens: the frame rule as a table, and the real
// window started through the application shell on a virtual screen whose
// size the test run names (ZUVEZUZ_TEST_SCREEN, in logical pixels).
#include <QtTest>

#include "Unit1.h"
#include "application.h"
#include "scripted_dialogs.h"
#include "screen_fit.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

using namespace zuvezuz;

// Checks that a window frame is moved, and cut only where it must be, to lie inside the available
// screen area. A data-driven test feeds frame and area pairs to the pure function. The other test
// needs a live event loop, so it builds the window inside the shell's run call, measures it from
// timers, closes it and asserts on the recorded values afterwards.
class TestScreenFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitFrame_data();
    void fitFrame();
    void windowOpensWithinTheScreen();
};

void TestScreenFit::fitFrame_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("fitted");
    const QRect designed(308, 142, 756, 768);
    QTest::newRow("fits: designed place") << designed << QRect(0, 0, 1920, 1080) << designed;
    QTest::newRow("fits exactly") << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600)
                                  << QRect(0, 0, 800, 600);
    // The designed right edge is 308 + 756 = 1064, 40 too far, so x becomes 268; the height equals
    // the screen's, so y must be 0.
    QTest::newRow("1024x768: moved up and left, same size")
        << designed << QRect(0, 0, 1024, 768) << QRect(268, 0, 756, 768);
    QTest::newRow("1024x768 with a panel: shorter")
        << designed << QRect(0, 32, 1024, 736) << QRect(268, 32, 756, 736);
    QTest::newRow("800x600: moved and cut")
        << designed << QRect(0, 0, 800, 600) << QRect(44, 0, 756, 600);
    QTest::newRow("512x384 (1024x768 at 200 %)")
        << designed << QRect(0, 0, 512, 384) << QRect(0, 0, 512, 384);
    QTest::newRow("off the left and top edges")
        << QRect(-50, -20, 300, 200) << QRect(0, 0, 800, 600) << QRect(0, 0, 300, 200);
    // Only x moves, from 1900 to 1920: the area does not start at 0, so the rule has to work from
    // its own left edge.
    QTest::newRow("second screen to the right")
        << QRect(1900, 100, 756, 768) << QRect(1920, 0, 1280, 1024) << QRect(1920, 100, 756, 768);
}

void TestScreenFit::fitFrame()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, fitted);
    // The qualifier is needed: inside the class the plain name finds the test slot, which hides
    // the free function.
    QCOMPARE(zuvezuz::fitFrame(frame, available), fitted);
}

void TestScreenFit::windowOpensWithinTheScreen()
{
    const QByteArray named = qgetenv("ZUVEZUZ_TEST_SCREEN");
    if (named.isEmpty())
        QSKIP("run with a virtual screen named in ZUVEZUZ_TEST_SCREEN");
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(QStringLiteral("%1x%2").arg(available.width()).arg(available.height()),
        QString::fromLatin1(named));

    ScriptedDialogs dialogs;
    // The cast is unchecked and holds because main creates an Application as the one application
    // object.
    auto* app = static_cast<Application*>(QCoreApplication::instance());
    QRect frame;
    QRect designedFrame;
    bool scrollBarsShown = false;
    bool clientCut = false;
    app->run([&] {
        auto window = std::make_unique<TForm1>(dialogs);
        designedFrame = QRect(window->property("designedPlace").toPoint(), window->size());
        // Read once the window is on the screen (a loaded machine may take
        // longer than any fixed delay), then a little later, when it has settled.
        auto* poll = new QTimer(window.get());
        poll->start(50);
        // The raw pointer is captured by value because the local unique_ptr is moved out on
        // return, before the timer fires.
        QObject::connect(poll, &QTimer::timeout, window.get(), [&, poll, w = window.get()] {
            if (!w->windowHandle() || !w->windowHandle()->isExposed())
                return;
            // Without the stop, the 50 ms timer would queue further readings during the 100 ms
            // wait.
            poll->stop();
            QTimer::singleShot(100, w, [&, w] {
                frame = w->frameGeometry();
                // The size noted before showing excludes the title bar and borders, so their
                // extent, frame minus inner size, is added here.
                designedFrame.setSize(designedFrame.size() + (frame.size() - w->size()));
                auto* area = w->findChild<QScrollArea*>(QStringLiteral("clientArea"));
                clientCut = area->viewport()->height() < w->client->minimumHeight()
                    || area->viewport()->width() < w->client->minimumWidth();
                scrollBarsShown = area->verticalScrollBar()->isVisible()
                    || area->horizontalScrollBar()->isVisible();
                w->close();
            });
        });
        return window;
    });
    qInfo() << "screen" << available << "designed frame" << designedFrame << "frame" << frame;
    QVERIFY(available.contains(frame.topLeft()));
    if (available.contains(designedFrame)) {
        QCOMPARE(frame, designedFrame);
    } else {
        QVERIFY2(available.contains(frame), "the whole frame is on the screen");
        // Width and height are bounded separately: 756x768 on an 800x600 area gives 756x600.
        QCOMPARE(frame.size(), designedFrame.size().boundedTo(available.size()));
    }
    // What no longer fits is reached by the client area's scroll bars.
    QCOMPARE(scrollBarsShown, clientCut);
}

int main(int argc, char** argv)
{
    // Declared before the application that receives it, so it is destroyed after it.
    ScriptedDialogs dialogs;
    Application app(argc, argv, dialogs);
    TestScreenFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_fit.moc"
