// Up-downs from the keyboard and the wheel: the keys and notches as tables
// with the limits, the focus (a tab stop with a ring that shows), the held
// arrow that speeds up, and the increase and decrease of assistive tools.
#include <QtTest>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "updown.h"
#include "updown_repeat.h"

using namespace zuvezuz;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(zuvezuz::UDBtnType)

namespace {

// What an up-down raised: the position at each event and its direction.
struct Steps {
    QList<int> positions;
    QList<UDBtnType> directions;
};

void record(UpDown& upDown, Steps& steps)
{
    QObject::connect(&upDown, &UpDown::OnClick, &upDown, [&](QObject* sender, UDBtnType button) {
        QCOMPARE(sender, &upDown);
        steps.positions << upDown.position();
        steps.directions << button;
    });
}

QList<UDBtnType> directionsOf(const QList<int>& positions, int start)
{
    QList<UDBtnType> directions;
    for (const int position : positions) {
        directions << (position > start ? UDBtnType::btNext : UDBtnType::btPrev);
        start = position;
    }
    return directions;
}

// A wheel turn of `eighths` eighths of a degree over the up-down's middle.
bool turnWheel(UpDown& upDown, int eighths)
{
    const QPointF middle(upDown.width() / 2.0, upDown.height() / 2.0);
    QWheelEvent wheel(middle, upDown.mapToGlobal(middle), QPoint(), QPoint(0, eighths),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&upDown, &wheel);
    return wheel.isAccepted();
}

} // namespace

class TestUpDown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<zuvezuz::UDBtnType>(); }

    void keys_data();
    void keys();
    void keysAtALimitDoNotScrollTheWindow();
    void wheel_data();
    void wheel();
    void tabStopWithAVisibleFocus();
    void heldArrowSpeedsUp();
    void repeatIntervalShortensWithTheHold();
    void assistiveToolsIncreaseDecreaseAndSet();
};

void TestUpDown::keys_data()
{
    QTest::addColumn<int>("max"); // -1: the default maximum
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("positions"); // at each event, in order

    const int up = Qt::Key_Up, down = Qt::Key_Down, pageUp = Qt::Key_PageUp;
    const int pageDown = Qt::Key_PageDown, home = Qt::Key_Home, end = Qt::Key_End;
    using L = QList<int>;
    QTest::newRow("Up from 0") << 255 << 0 << L { up } << L { 1 };
    QTest::newRow("Down at 0 does nothing") << 255 << 0 << L { down } << L {};
    QTest::newRow("Up, Up, Down") << 255 << 0 << L { up, up, down } << L { 1, 2, 1 };
    QTest::newRow("Up at 255 does nothing") << 255 << 255 << L { up } << L {};
    QTest::newRow("PageUp by 16") << 255 << 0 << L { pageUp, pageUp } << L { 16, 32 };
    QTest::newRow("PageUp stops at 255") << 255 << 250 << L { pageUp, pageUp } << L { 255 };
    QTest::newRow("PageDown by 16") << 255 << 40 << L { pageDown } << L { 24 };
    QTest::newRow("PageDown stops at 0") << 255 << 10 << L { pageDown, pageDown } << L { 0 };
    QTest::newRow("Home to 0") << 255 << 200 << L { home, home } << L { 0 };
    QTest::newRow("End to 255") << 255 << 3 << L { end, end } << L { 255 };
    QTest::newRow("End stops at the default 100") << -1 << 0 << L { end, up } << L { 100 };
    QTest::newRow("PageUp stops at the default 100")
        << -1 << 90 << L { pageUp, pageDown } << L { 100, 84 };
    QTest::newRow("other keys do nothing")
        << 255 << 5
        << L { Qt::Key_Left, Qt::Key_Right, Qt::Key_Plus, Qt::Key_Space, Qt::Key_Return } << L {};
}

void TestUpDown::keys()
{
    QFETCH(int, max);
    QFETCH(int, start);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, positions);

    UpDown upDown;
    upDown.resize(16, 24);
    if (max >= 0)
        upDown.setMax(qint16(max));
    upDown.setPosition(qint16(start));
    Steps steps;
    record(upDown, steps);
    for (const int key : keys)
        QTest::keyClick(&upDown, Qt::Key(key));
    QCOMPARE(steps.positions, positions);
    QCOMPARE(steps.directions, directionsOf(positions, start));
    QCOMPARE(int(upDown.position()), positions.isEmpty() ? start : positions.last());

    // With a modifier held the keys are not the up-down's.
    const int before = upDown.position();
    QTest::keyClick(&upDown, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(&upDown, Qt::Key_Home, Qt::AltModifier);
    QCOMPARE(int(upDown.position()), before);
}

// In a window smaller than its content (the scroll area of the main window),
// a key or a notch at the up-down's limit must not scroll the window instead.
void TestUpDown::keysAtALimitDoNotScrollTheWindow()
{
    QScrollArea area;
    auto* content = new QWidget;
    content->setMinimumSize(200, 2000);
    auto* upDown = new UpDown(content);
    upDown->setGeometry(10, 1000, 16, 24);
    upDown->setMax(255);
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.ensureWidgetVisible(upDown);
    const int scrolled = area.verticalScrollBar()->value();
    for (const Qt::Key key : { Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Home })
        QTest::keyClick(upDown, key);
    QVERIFY(turnWheel(*upDown, -120));
    QCOMPARE(area.verticalScrollBar()->value(), scrolled);
    QCOMPARE(upDown->position(), 0);
}

void TestUpDown::wheel_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("turns"); // eighths of a degree, one event each
    QTest::addColumn<QList<int>>("positions");

    using L = QList<int>;
    QTest::newRow("a notch up") << 0 << L { 120 } << L { 1 };
    QTest::newRow("a notch down") << 5 << L { -120 } << L { 4 };
    QTest::newRow("a notch down at 0 does nothing") << 0 << L { -120 } << L {};
    QTest::newRow("three notches in one event") << 0 << L { 360 } << L { 3 };
    QTest::newRow("fine wheel: half notches add up") << 0 << L { 60, 30, 30, 60, 60 } << L { 1, 2 };
    QTest::newRow("half a notch back forgets the half ahead") << 10 << L { 60, -60, 60 } << L {};
    QTest::newRow("notches up stop at 255") << 250 << L { 600, 120, 120 } << L { 255 };
    QTest::newRow("notches down stop at 0") << 2 << L { -360 } << L { 0 };
}

void TestUpDown::wheel()
{
    QFETCH(int, start);
    QFETCH(QList<int>, turns);
    QFETCH(QList<int>, positions);

    UpDown upDown;
    upDown.resize(16, 24);
    upDown.setMax(255);
    upDown.setPosition(qint16(start));
    upDown.show();
    Steps steps;
    record(upDown, steps);
    for (const int eighths : turns)
        QVERIFY(turnWheel(upDown, eighths)); // taken at a limit too
    QCOMPARE(steps.positions, positions);
    QCOMPARE(steps.directions, directionsOf(positions, start));
}

void TestUpDown::tabStopWithAVisibleFocus()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* upDown = new UpDown;
    upDown->setFixedSize(16, 24);
    upDown->setMax(255);
    layout->addWidget(before);
    layout->addWidget(upDown);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    const QImage unfocused = upDown->grab().toImage();

    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(upDown->hasFocus());
    QTest::keyClick(upDown, Qt::Key_Up);
    QCOMPARE(upDown->position(), 1);

    // The ring runs around both arrows, in the highlight colour.
    const QImage focused = upDown->grab().toImage();
    const QColor ring = upDown->palette().color(QPalette::Highlight);
    const int dpr = int(upDown->devicePixelRatio());
    for (const QPoint edge : { QPoint(0, 6), QPoint(0, 18), QPoint(15, 6), QPoint(15, 18),
             QPoint(8, 0), QPoint(8, 23) }) {
        const QPoint pixel = edge * dpr;
        QCOMPARE(focused.pixelColor(pixel), ring);
        QVERIFY2(unfocused.pixelColor(pixel) != ring,
            qPrintable(QStringLiteral("%1,%2 unfocused").arg(edge.x()).arg(edge.y())));
    }
    QTest::keyClick(upDown, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(before->hasFocus());
    QCOMPARE(upDown->grab().toImage(), unfocused);

    // A click on an arrow takes the focus too, so the keys then act on the
    // up-down that was clicked.
    QTest::mouseClick(upDown->downArrow(), Qt::LeftButton);
    QTRY_VERIFY(upDown->hasFocus());
    QCOMPARE(upDown->position(), 0);
    QCOMPARE(upDown->upArrow()->focusPolicy(), Qt::NoFocus);
}

void TestUpDown::heldArrowSpeedsUp()
{
    UpDown upDown;
    upDown.resize(16, 24);
    upDown.setMax(255);
    upDown.show();
    QToolButton* up = upDown.upArrow();
    QCOMPARE(up->autoRepeatInterval(), int(kArrowRepeatSlowest.count()));
    QSignalSpy clicks(&upDown, &UpDown::OnClick);
    QTest::mousePress(up, Qt::LeftButton);
    // Held past the start of the speed-up, the repeats come faster.
    QTRY_VERIFY_WITH_TIMEOUT(up->autoRepeatInterval() < kArrowRepeatSlowest.count(), 20000);
    QTest::mouseRelease(up, Qt::LeftButton);
    QCOMPARE(upDown.position(), clicks.size());
    QVERIFY(clicks.size() >= 3);

    // A new press starts slowly again.
    QTest::mousePress(up, Qt::LeftButton);
    QCOMPARE(up->autoRepeatInterval(), int(kArrowRepeatSlowest.count()));
    QTest::mouseRelease(up, Qt::LeftButton);
}

// The schedule itself: slow, then shorter and shorter, never longer again,
// and a byte's whole range in a few seconds instead of 25.
void TestUpDown::repeatIntervalShortensWithTheHold()
{
    const struct {
        std::chrono::milliseconds held;
        std::chrono::milliseconds interval;
    } table[] = {
        { 0ms, 100ms },
        { 300ms, 100ms },
        { 500ms, 100ms },
        { 1250ms, 55ms },
        { 2000ms, 10ms },
        { 60000ms, 10ms },
    };
    for (const auto& row : table)
        QCOMPARE(arrowRepeatInterval(row.held).count(), row.interval.count());

    auto previous = arrowRepeatInterval(0ms);
    for (auto held = 0ms; held <= 5000ms; held += 1ms) {
        const auto interval = arrowRepeatInterval(held);
        QVERIFY(interval <= previous && interval >= kArrowRepeatFastest);
        previous = interval;
    }

    // 0 to 255 by the schedule: the first step after the delay, then one
    // step per interval of the hold so far.
    auto held = kArrowRepeatDelay;
    for (int position = 1; position < 255; ++position)
        held += arrowRepeatInterval(held);
    QVERIFY2(held < 5000ms, qPrintable(QString::number(held.count())));
    QVERIFY(held > 2000ms); // a short hold still moves a few steps only
}

void TestUpDown::assistiveToolsIncreaseDecreaseAndSet()
{
    UpDown upDown;
    upDown.resize(16, 24);
    upDown.setMax(255);
    upDown.setAccessibleName(QStringLiteral("Output byte 1"));
    upDown.show();
    Steps steps;
    record(upDown, steps);
    QAccessibleInterface* ia = QAccessible::queryAccessibleInterface(&upDown);
    QVERIFY(ia);
    QCOMPARE(ia->role(), QAccessible::SpinBox);
    QCOMPARE(ia->text(QAccessible::Name), QStringLiteral("Output byte 1"));
    QVERIFY(ia->state().focusable);

    QAccessibleActionInterface* actions = ia->actionInterface();
    QVERIFY(actions);
    const QString increase = QAccessibleActionInterface::increaseAction();
    const QString decrease = QAccessibleActionInterface::decreaseAction();
    QVERIFY(actions->actionNames().contains(increase));
    QVERIFY(actions->actionNames().contains(decrease));
    QCOMPARE(actions->keyBindingsForAction(increase), QStringList { "Up" });
    actions->doAction(decrease); // at 0: nothing
    actions->doAction(increase);
    actions->doAction(increase);
    actions->doAction(decrease);
    QCOMPARE(steps.positions, QList<int>({ 1, 2, 1 }));
    QCOMPARE(ia->text(QAccessible::Value), QStringLiteral("1"));

    // A value set by the tool is a step as well, kept within the limits.
    QAccessibleValueInterface* value = ia->valueInterface();
    value->setCurrentValue(200);
    value->setCurrentValue(300);
    value->setCurrentValue(QStringLiteral("many"));
    QCOMPARE(steps.positions, QList<int>({ 1, 2, 1, 200, 255 }));
    QCOMPARE(value->currentValue().toInt(), 255);
}

QTEST_MAIN(TestUpDown)
#include "test_updown.moc"
