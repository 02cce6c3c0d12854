// The "Trends" window beside the real main window: opened by Ctrl+T, by
// "Trends…" in the datagram log's menu and by the start request; fed by the
// board link's records; its cursor, zoom and pan, description, "Copy values",
// "Save image…", board choice, paint pacing, remembered geometry; and the
// program's end with either window closed first.
#include <QtTest>

#include <QAccessible>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "Unit1.h"
#include "announcer.h"
#include "application.h"
#include "assistive_tools.h"
#include "frame_pacer.h"
#include "scripted_dialogs.h"
#include "status_datagram.h"
#include "trends/core/trend_texts.h"
#include "trends/view/trends_painter.h"
#include "trends/view/trends_window.h"

using namespace zuvezuz;

namespace {

constexpr std::int64_t kStartUs = 1'700'000'000'000'000;
constexpr std::uint32_t kBoard = 0x0AD00414; // 10.208.4.20
constexpr std::uint32_t kSecondBoard = 0x0AD00415;

BoardStatus status(std::uint32_t sender, std::int64_t timeUs, std::uint8_t adc,
    std::array<std::uint8_t, 4> inputs, std::array<std::uint8_t, 4> outputs = {})
{
    BoardStatus s;
    s.senderAddress = sender;
    s.senderPort = 8000;
    s.receivedAtUs = timeUs;
    s.record.adcCount = adc;
    s.record.inputs = inputs;
    s.record.outputs = outputs;
    s.bytes = QByteArray(80, '\0');
    return s;
}

ScriptedDialogs* boxes = nullptr;

// What a screen reader is told to say, and when, while one listens.
struct Told {
    QString text;
    qint64 atMs;
};
std::vector<Told> told;
QElapsedTimer toldClock;
void hear(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::ObjectShow)
        told.push_back(
            { event->accessibleInterface()->text(QAccessible::Name), toldClock.elapsed() });
}

class Reader {
public:
    Reader() : m_old(installAssistiveListener(hear))
    {
        told.clear();
        toldClock.start();
    }
    ~Reader() { installAssistiveListener(m_old); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

private:
    AssistiveListener m_old;
};

} // namespace

class TestTrendsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void openedByCtrlT();
    void openedFromTheDatagramLogsMenu();
    void reachesAssistiveToolsAsAWindowNamedTrends();
    void datagramsFromTheLinkAreRecordedBeforeTheWindowOpens();
    void cursorShowsTheValuesUnderThePointer();
    void wheelAndDragKeepTheTimeUnderThePointer();
    void descriptionSaysTheNewestVoltsAndWhatChanged();
    void descriptionIsUpdatedAFewTimesASecondAtMost();
    void chartNewsIsToldWhileTheChartHasTheFocus();
    void copyValuesPutsTheVisibleRangeAsCsv();
    void saveImageWritesPngAndSvg();
    void saveImageOffersImageTypesAndNamesTheBoard();
    void gapIsNoDataInTheChartAndTheReadout();
    void everyOutputRowIsToldUnderThePointer();
    void keysWorkWhereverTheFocusIs();
    void spansAndPauseShowOneState();
    void tabReachesTheChosenSpan();
    void newestBoardIsDrawnUntilOneIsChosen();
    void boardChoiceIsReadWithItsBoard();
    void paintsAtMostOnceAFrame();
    void followingPaintsOnceAPixelOfTime();
    void geometryIsRemembered();
    void closingEitherWindowFirstEndsTheLoopWithZero_data();
    void closingEitherWindowFirstEndsTheLoopWithZero();

private:
    // A paused chart over [kStartUs, kStartUs + 10 s), 1000 plot pixels wide.
    TrendsWindow* openPaused();

    std::unique_ptr<TForm1> form;
};

void TestTrendsWindow::init()
{
    boxes->shown.clear();
    form = std::make_unique<TForm1>(*boxes);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestTrendsWindow::cleanup()
{
    form.reset();
    QSettings(QStringLiteral("zuvezuz"), QStringLiteral("zuvezuz")).clear();
}

TrendsWindow* TestTrendsWindow::openPaused()
{
    form->openTrends();
    TrendsWindow* window = form->trends().window();
    window->resize(1200, 700);
    TrendsChart* chart = window->chart();
    chart->setFixedWidth(1000 + TrendLayout::kLabelWidth + TrendLayout::kCountWidth);
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the trends window was not shown");
    chart->timeline().pause({ kStartUs, kStartUs + 10'000'000 });
    return window;
}

void TestTrendsWindow::openedByCtrlT()
{
    QVERIFY(!form->trends().window());
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->Edit1, Qt::Key_T, Qt::ControlModifier);
    TrendsWindow* window = form->trends().window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->windowTitle().contains(QLatin1String("Trends")));
    // A window of its own: the main window keeps exactly its components.
    QVERIFY(!window->parent());
    QVERIFY(form->findChildren<TrendsChart*>().isEmpty());
    // Again: the same window comes to the front, no second one.
    window->close();
    QVERIFY(!window->isVisible());
    form->openTrends();
    QCOMPARE(form->trends().window(), window);
    QVERIFY(window->isVisible());
}

void TestTrendsWindow::openedFromTheDatagramLogsMenu()
{
    QString offered;
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        const auto actions = menu->actions();
        // After the log's own items.
        QCOMPARE(actions.last()->text(), QStringLiteral("&Trends\u2026"));
        offered = actions.last()->text();
        menu->setActiveAction(actions.last());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(
        QContextMenuEvent::Keyboard, QPoint(10, 10), form->Memo3->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(form->Memo3, &event);
    QVERIFY(!offered.isEmpty());
    QVERIFY(form->trends().window());
    QVERIFY(form->trends().window()->isVisible());
    // The other logs do not offer it.
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions())
            QVERIFY(!action->text().contains(QLatin1String("Trends")));
        menu->close();
    });
    QApplication::sendEvent(form->Memo2, &event);
}

// A screen reader announces it as a window (AT-SPI "frame") named "Trends",
// as the main window, and reaches its controls and chart through it.
void TestTrendsWindow::reachesAssistiveToolsAsAWindowNamedTrends()
{
    form->openTrends();
    TrendsWindow* window = form->trends().window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QAccessibleInterface* trends = QAccessible::queryAccessibleInterface(window);
    QVERIFY(trends);
    QCOMPARE(trends->role(), QAccessible::Window);
    QCOMPARE(trends->text(QAccessible::Name), QStringLiteral("Trends"));
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(window->chart());
    QVERIFY(trends->indexOfChild(chart) >= 0);
    QCOMPARE(chart->parent(), trends);
}

void TestTrendsWindow::datagramsFromTheLinkAreRecordedBeforeTheWindowOpens()
{
    StatusRecord record;
    record.adcCount = 200;
    record.inputs = { 1, 2, 3, 4 };
    record.outputs = { 9, 0, 0, 0 };
    const StatusDatagram datagram = encodeStatusDatagram(record);
    QUdpSocket board;
    QVERIFY(board.bind(QHostAddress::LocalHost, 0));
    board.writeDatagram(reinterpret_cast<const char*>(datagram.data()), qint64(datagram.size()),
        QHostAddress::LocalHost, 5002);
    board.writeDatagram(QByteArray(81, 'x'), QHostAddress::LocalHost, 5002);
    QTRY_COMPARE(form->Memo3->lineCount(), 2);
    const trends::TrendHistory* history = form->trends().boards().history(0x7F000001);
    QVERIFY(history);
    // The over-long datagram carries no values: one sample.
    QCOMPARE(history->sampleCount(), 1u);
    const trends::TrendSample sample = *history->newest();
    QCOMPARE(sample.adc, 200);
    QCOMPARE(sample.inputs, 0x04030201u);
    QCOMPARE(sample.outputs, 9u);
    QVERIFY(std::abs(sample.timeUs - QDateTime::currentMSecsSinceEpoch() * 1000) < 60'000'000);

    form->openTrends();
    QCOMPARE(form->trends().window()->boardChoice()->currentText(), QStringLiteral("127.0.0.1"));
    QCOMPARE(form->trends().window()->chart()->board(), 0x7F000001u);
}

void TestTrendsWindow::cursorShowsTheValuesUnderThePointer()
{
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    form->trends().record(
        status(kBoard, kStartUs + 1'000'000, 128, { 1, 0, 255, 0 }, { 0, 7, 0, 0 }));
    form->trends().record(status(kBoard, kStartUs + 3'000'000, 51, { 0, 0, 0, 128 }));
    // Plot pixel 100 of 1000 over 10 s is 1 s in; 250 is 2.5 s in.
    const int left = chart->plotLeft();
    chart->setCursorX(left + 250);
    std::optional<TrendCursor> cursor = chart->cursor();
    QVERIFY(cursor);
    QCOMPARE(cursor->timeUs, kStartUs + 2'500'000);
    QCOMPARE(cursor->values.adcLast, 128);
    QCOMPARE(cursor->values.inputs.last, 0x00FF0001u);
    QVERIFY2(window->readout()->text().endsWith(
                 QStringLiteral(": ADC 128 = 2.5088 V, inputs 1 0 255 0, outputs 0 7 0 0")),
        qPrintable(window->readout()->text()));
    // Exactly at a sample's time the cursor shows that sample.
    chart->setCursorX(left + 300);
    QCOMPARE(chart->cursor()->values.adcLast, 51);
    // Before the first sample there is nothing to show.
    chart->setCursorX(left + 50);
    QVERIFY(chart->cursor()->values.empty());
    QVERIFY(window->readout()->text().endsWith(QStringLiteral(": no datagram before this time")));
    // A click sets the marker; the cursor then measures from it.
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(left + 100, 40));
    QCOMPARE(chart->marker(), std::optional<std::int64_t>(kStartUs + 1'000'000));
    chart->setCursorX(left + 425);
    QVERIFY2(window->readout()->text().endsWith(QStringLiteral("; from the marker +3.250 s")),
        qPrintable(window->readout()->text()));
    chart->setCursorX(left + 60);
    QVERIFY(window->readout()->text().endsWith(QStringLiteral("; from the marker -0.400 s")));
    QTest::keyClick(chart, Qt::Key_Escape);
    QVERIFY(!chart->marker());
}

void TestTrendsWindow::wheelAndDragKeepTheTimeUnderThePointer()
{
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    chart->follow();
    form->trends().record(status(kBoard, kStartUs, 1, {}));
    form->trends().record(status(kBoard, kStartUs + 60'000'000, 2, {}));
    QVERIFY(chart->timeline().following());
    const QPoint at(chart->plotLeft() + 700, 50);
    const std::int64_t before = chart->timeAtX(at.x());
    const std::int64_t spanBefore = chart->shownRange().spanUs();
    QWheelEvent in(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &in);
    // Zoomed in two notches around the pointer, and no longer following.
    QVERIFY(std::abs(chart->timeAtX(at.x()) - before) <= 1);
    QCOMPARE(double(chart->shownRange().spanUs()), std::round(spanBefore * 0.64));
    QVERIFY(!chart->timeline().following());
    QVERIFY(window->pauseButton()->isChecked());

    // A drag of 200 pixels to the right: the time that was under the press
    // is under the release.
    const std::int64_t grabbed = chart->timeAtX(at.x());
    QTest::mousePress(chart, Qt::LeftButton, {}, at);
    for (int dx = 10; dx <= 200; dx += 10)
        QTest::mouseMove(chart, at + QPoint(dx, 0));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, at + QPoint(200, 0));
    QVERIFY(std::abs(chart->timeAtX(at.x() + 200) - grabbed) <= 200);
    QVERIFY(!chart->marker()); // a drag sets no marker
    // "Pause" unchecked follows the newest again.
    window->pauseButton()->click();
    QVERIFY(chart->timeline().following());
    QCOMPARE(chart->shownRange().toUs, kStartUs + 60'000'001);
}

void TestTrendsWindow::descriptionSaysTheNewestVoltsAndWhatChanged()
{
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    form->trends().record(status(kBoard, kStartUs - 5'000'000, 0, { 0x08, 0, 0, 0 }));
    form->trends().record(status(kBoard, kStartUs + 1'000'000, 100, { 0, 0, 0, 0 }));
    form->trends().record(status(kBoard, kStartUs + 2'000'000, 51, { 0, 0x20, 0, 0 }));
    form->trends().record(status(kBoard, kStartUs + 20'000'000, 255, { 0, 0xFF, 0, 0 }));
    window->describeNow();
    // Newest of all; what changed and the extremes within the 10 s shown,
    // bit 0.3 falling at the left edge included.
    QAccessibleInterface* chartInterface = QAccessible::queryAccessibleInterface(chart);
    QCOMPARE(chartInterface->text(QAccessible::Description),
        QStringLiteral("ADC 4.998 V. Inputs changed: 0.3, 1.5. Shown: 0.9996 V to 1.96 V."));
    QCOMPARE(chartInterface->text(QAccessible::Name), QStringLiteral("Trends chart"));
}

void TestTrendsWindow::descriptionIsUpdatedAFewTimesASecondAtMost()
{
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    chart->follow();
    QAccessibleInterface* chartInterface = QAccessible::queryAccessibleInterface(chart);
    const auto description = [&] { return chartInterface->text(QAccessible::Description); };
    int changes = 0;
    QString last = description();
    QElapsedTimer clock;
    clock.start();
    std::int64_t time = kStartUs;
    // Every datagram changes the newest volts; the description keeps its pace.
    for (int i = 0; clock.elapsed() < 2600; ++i) {
        time += 2000;
        form->trends().record(status(kBoard, time, std::uint8_t(i), { std::uint8_t(i), 0, 0, 0 }));
        if (i % 20 == 0) {
            QTest::qWait(5);
            if (description() != last) {
                ++changes;
                last = description();
            }
        }
    }
    QVERIFY2(changes >= 1 && changes <= 3, qPrintable(QString::number(changes)));
    QVERIFY(last.startsWith(QLatin1String("ADC ")));
}

// With the focus on the chart, a reader hears the newest volts when they
// change, once the description read on the focus's arrival is said, and
// then every two and a half seconds at most, in words it takes as they
// are; a closed window tells nothing more.
void TestTrendsWindow::chartNewsIsToldWhileTheChartHasTheFocus()
{
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    chart->follow();
    window->activateWindow();
    chart->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_VERIFY(chart->hasFocus());
    const Reader reader;
    std::int64_t time = kStartUs;
    const auto feed = [&](int ms) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; clock.elapsed() < ms; ++i) {
            time += 20'000;
            form->trends().record(status(kBoard, time, std::uint8_t(40 + i % 100), {}));
            QTest::qWait(20);
        }
    };
    const qint64 described
        = QAccessible::queryAccessibleInterface(chart)->text(QAccessible::Description).size();
    feed(int(described * 1000 / 7 + 7000));
    QVERIFY2(told.size() >= 2 && told.size() <= 4, qPrintable(QString::number(told.size())));
    // Not over the description, which takes about a second per 7 characters.
    QVERIFY2(told.front().atMs >= described * 1000 / 7,
        qPrintable(QStringLiteral("%1 ms, %2 characters").arg(told.front().atMs).arg(described)));
    for (std::size_t i = 0; i < told.size(); ++i) {
        QVERIFY2(told[i].text.startsWith(QLatin1String("ADC ")), qPrintable(told[i].text));
        // Only the volts: said before the next may come.
        QVERIFY2(told[i].text.endsWith(QLatin1String(" V")), qPrintable(told[i].text));
        if (i > 0)
            QVERIFY(told[i].atMs - told[i - 1].atMs >= 2400);
    }
    // Closed from the keyboard (Ctrl+W).
    QTest::keyClick(chart, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!window->isVisible());
    const std::size_t before = told.size();
    feed(1500);
    QTest::qWait(int(Announcer::kSettle.count()) * 2);
    QCOMPARE(told.size(), before);
}

void TestTrendsWindow::copyValuesPutsTheVisibleRangeAsCsv()
{
    TrendsWindow* window = openPaused();
    form->trends().record(status(kBoard, kStartUs - 1, 7, {}));
    form->trends().record(status(kBoard, kStartUs, 255, { 1, 2, 3, 4 }, { 5, 6, 7, 8 }));
    form->trends().record(status(kBoard, kStartUs + 9'999'999, 1, {}));
    form->trends().record(status(kBoard, kStartUs + 10'000'000, 9, {}));
    QPushButton* copy = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == QLatin1String("&Copy values"))
            copy = button;
    QVERIFY(copy);
    copy->click();
    // The second row came after ten silent seconds: a gap.
    QCOMPARE(QGuiApplication::clipboard()->text(),
        QStringLiteral(
            "time,samples,adc,volts,adc_min,adc_max,in0,in1,in2,in3,out0,out1,out2,out3,gap\n"
            "2023-11-14T22:13:20.000000Z,1,255,4.998,255,255,1,2,3,4,5,6,7,8,0\n"
            "2023-11-14T22:13:29.999999Z,1,1,0.0196,1,1,0,0,0,0,0,0,0,0,1\n"));
    // The window says what it copied, and so can a screen reader.
    QCOMPARE(window->notice()->text(), QStringLiteral("Copied 2 rows of values as CSV"));
    QCOMPARE(window->notice()->accessibleName(), window->notice()->text());

    // Paused on a stretch without datagrams: only the header, and the
    // reader is told so.
    const Reader reader;
    window->chart()->timeline().pause({ kStartUs + 20'000'000, kStartUs + 30'000'000 });
    copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
        QStringLiteral("time,samples,adc,volts,adc_min,adc_max,in0,in1,in2,in3,out0,out1,out2,"
                       "out3,gap\n"));
    QTRY_COMPARE(told.size(), std::size_t(1));
    QCOMPARE(
        told[0].text, QStringLiteral("Copied the CSV header only: no datagram in the range shown"));
}

void TestTrendsWindow::saveImageWritesPngAndSvg()
{
    TrendsWindow* window = openPaused();
    form->trends().record(status(kBoard, kStartUs + 1'000'000, 128, { 1, 0, 0, 0 }));
    form->trends().record(status(kBoard, kStartUs + 2'000'000, 12, { 0, 0, 0, 0 }));
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("chart.png"));
    const QString svg = folder.filePath(QStringLiteral("chart.SVG"));
    boxes->answerOk(png);
    QVERIFY(window->saveImage());
    QImage image(png);
    QCOMPARE(image.size(), window->chart()->size());
    // The ADC line is drawn in its colour somewhere in the plot.
    bool lineSeen = false;
    for (int y = 0; y < image.height() && !lineSeen; ++y)
        for (int x = window->chart()->plotLeft(); x < window->chart()->plotRight(); ++x)
            lineSeen = lineSeen || image.pixelColor(x, y) == QColor(20, 80, 200);
    QVERIFY(lineSeen);
    // A folder that is not there: said in a box, nothing claimed.
    boxes->answerOk(folder.filePath(QStringLiteral("missing/chart.png")));
    QVERIFY(!window->saveImage());
    QVERIFY(boxes->messages().last().startsWith(QLatin1String("Cannot save ")));
    boxes->answerCancel();
    QVERIFY(!window->saveImage());
#ifdef ZUVEZUZ_NO_SVG_WRITER
    QSKIP("this build's Qt has no SVG writer: PNG alone");
#endif
    boxes->answerOk(svg);
    QVERIFY(window->saveImage());
    QFile svgFile(svg);
    QVERIFY(svgFile.open(QIODevice::ReadOnly));
    QVERIFY(svgFile.readAll().contains("<svg"));
}

void TestTrendsWindow::saveImageOffersImageTypesAndNamesTheBoard()
{
    TrendsWindow* window = openPaused();
    form->trends().record(status(kBoard, kStartUs + 1'000'000, 128, {}));
    QTemporaryDir folder;
#ifdef ZUVEZUZ_NO_SVG_WRITER
    // PNG alone, the title drawn into the picture.
    const QString png = folder.filePath(QStringLiteral("chart.png"));
    boxes->answerOk(png);
    QVERIFY(window->saveImage());
    QCOMPARE(boxes->shown.back().filters, QStringLiteral("PNG image (*.png)"));
    QCOMPARE(QFileInfo(boxes->shown.back().initialValue).fileName(),
        QStringLiteral("zuvezuz-trends-10.208.4.20-20231114T221330Z.png"));
    QCOMPARE(window->imageTitle(),
        QStringLiteral("Board 10.208.4.20, 2023-11-14 22:13:20 to 2023-11-14 22:13:30 UTC (10 s)"));
    QCOMPARE(QImage(png).size(), window->chart()->size());
    QSKIP("this build's Qt has no SVG writer: the title as text is not checked");
#endif
    const QString svg = folder.filePath(QStringLiteral("chart.svg"));
    boxes->answerOk(svg);
    QVERIFY(window->saveImage());
    const ScriptedDialogs::Box& box = boxes->shown.back();
    QVERIFY2(box.filters.contains(QLatin1String("*.png")) && box.filters.contains(QLatin1String("*.svg"))
            && !box.filters.contains(QLatin1String("*.txt")),
        qPrintable(box.filters));
    QCOMPARE(QFileInfo(box.initialValue).fileName(),
        QStringLiteral("zuvezuz-trends-10.208.4.20-20231114T221330Z.png"));
    // The picture's title line: the board, the stretch in UTC and its span.
    const QString title
        = QStringLiteral("Board 10.208.4.20, 2023-11-14 22:13:20 to 2023-11-14 22:13:30 UTC (10 s)");
    QCOMPARE(window->imageTitle(), title);
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("<title>" + title.toUtf8() + "</title>"));
    QVERIFY(text.contains("Board 10.208.4.20"));
    // The count label at the top edge ("255") lies whole inside the chart.
    const TrendLayout layout = TrendLayout::of(
        window->chart()->size(), false, QFontMetrics(window->chart()->font()).height());
    QVERIFY(layout.adc.top() - QFontMetrics(window->chart()->font()).height() / 2.0 >= 0);
    QCOMPARE(window->notice()->text(), QStringLiteral("Saved %1").arg(svg));
}

void TestTrendsWindow::gapIsNoDataInTheChartAndTheReadout()
{
    // 100 s over 1,000 pixels: a pixel is 100 ms. Three answers a second
    // apart, then a silent minute, then one more.
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    chart->timeline().pause({ kStartUs, kStartUs + 100'000'000 });
    for (int i = 0; i < 3; ++i)
        form->trends().record(status(kBoard, kStartUs + (8 + i) * 1'000'000,
            std::uint8_t(i == 2 ? 65 : 200), { 0x01, 0, 0, 0 }));
    form->trends().record(status(kBoard, kStartUs + 70'000'000, 0, { 0x00, 0, 0, 0 }));
    QImage image(chart->size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        chart->render(painter, chart->size());
    }
    const TrendLayout layout
        = TrendLayout::of(chart->size(), false, QFontMetrics(chart->font()).height());
    const int left = chart->plotLeft();
    const QColor line(20, 80, 200);
    const auto yOf = [&](int count) {
        return int(std::lround(layout.adc.bottom() - count * double(layout.adc.height() - 1) / 255));
    };
    // While answers keep coming the value holds: a step at 200, not a slope.
    QCOMPARE(image.pixelColor(left + 85, yOf(200)), line);
    QCOMPARE(image.pixelColor(left + 95, yOf(200) + (yOf(65) - yOf(200)) / 2) == line, false);
    // In the gap (10 s to 70 s) the line draws nothing: no pixel of it in
    // the columns between, and the band says there was no data.
    for (int x = left + 102; x < left + 698; ++x)
        for (int y = layout.adc.top() + 1; y < layout.adc.bottom(); ++y)
            QVERIFY2(image.pixelColor(x, y) != line, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    QCOMPARE(image.pixelColor(left + 110, layout.adc.top() + 3), QColor(232, 232, 232));
    // The bit strips break there too: bit 0.0 was high before the gap.
    const int rowHigh = layout.inputs.top() + 2;
    QCOMPARE(image.pixelColor(left + 90, rowHigh), QColor(200, 235, 200));
    QCOMPARE(image.pixelColor(left + 410, rowHigh), QColor(232, 232, 232));
    // The readout agrees: values while heard, no data in the gap.
    chart->setCursorX(left + 95);
    QVERIFY2(window->readout()->text().contains(QStringLiteral("ADC 200 = ")),
        qPrintable(window->readout()->text()));
    chart->setCursorX(left + 400);
    QVERIFY2(window->readout()->text().contains(QStringLiteral(": no data, nothing heard since "))
            && !window->readout()->text().contains(QStringLiteral("ADC")),
        qPrintable(window->readout()->text()));
    QVERIFY(window->readout()->text().endsWith(QStringLiteral(":30.000")));
}

void TestTrendsWindow::everyOutputRowIsToldUnderThePointer()
{
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    window->outputsChoice()->setChecked(true);
    for (int second = 1; second < 10; ++second)
        form->trends().record(status(kBoard, kStartUs + second * 1'000'000, 0, {}, { 0, 0x20, 0, 0 }));
    const TrendLayout layout
        = TrendLayout::of(chart->size(), true, QFontMetrics(chart->font()).height());
    // Out 1.5 is row 13 of the outputs strip; Out 1.4 the row above it.
    const int x = chart->plotLeft() + 500;
    chart->setCursorAt(QPoint(x, layout.outputs.top() + 13 * layout.rowHeight + 1));
    QVERIFY2(window->readout()->text().endsWith(QStringLiteral("; row Out 1.5 = 1")),
        qPrintable(window->readout()->text()));
    chart->setCursorAt(QPoint(x, layout.outputs.top() + 12 * layout.rowHeight + 1));
    QVERIFY(window->readout()->text().endsWith(QStringLiteral("; row Out 1.4 = 0")));
    chart->setCursorAt(QPoint(x, layout.inputs.top() + 31 * layout.rowHeight + 1));
    QVERIFY(window->readout()->text().endsWith(QStringLiteral("; row In 3.7 = 0")));
}

void TestTrendsWindow::keysWorkWhereverTheFocusIs()
{
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QPushButton* copy = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == QLatin1String("&Copy values"))
            copy = button;
    QVERIFY(copy);
    copy->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), copy);
    const trends::TimeRange before = chart->shownRange();
    QTest::keyClick(copy, Qt::Key_Plus, Qt::ShiftModifier);
    QVERIFY(chart->shownRange().spanUs() < before.spanUs());
    QTest::keyClick(window->outputsChoice(), Qt::Key_Minus);
    QCOMPARE(chart->shownRange().spanUs(), before.spanUs());
    const std::int64_t from = chart->shownRange().fromUs;
    QTest::keyClick(window->boardChoice(), Qt::Key_Left);
    QVERIFY(chart->shownRange().fromUs < from);
    QTest::keyClick(copy, Qt::Key_Right);
    QCOMPARE(chart->shownRange().fromUs, from);
    chart->setMarkerAt(kStartUs);
    QTest::keyClick(copy, Qt::Key_Escape);
    QVERIFY(!chart->marker());
    QCOMPARE(QApplication::focusWidget(), copy);
}

void TestTrendsWindow::spansAndPauseShowOneState()
{
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    form->trends().record(status(kBoard, kStartUs, 1, {}));
    const auto checkedSpans = [&] {
        QStringList checked;
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->isChecked() && button != window->pauseButton())
                checked << button->text();
        return checked;
    };
    window->spanButton(60'000'000)->click();
    QCOMPARE(checkedSpans(), QStringList { "1 min" });
    QVERIFY(!window->pauseButton()->isChecked());
    // A zoom pauses: Pause alone looks pressed.
    chart->zoomAt(chart->plotLeft() + 10, 0.5);
    QCOMPARE(checkedSpans(), QStringList());
    QVERIFY(window->pauseButton()->isChecked());
    window->spanButton(10'000'000)->click();
    QCOMPARE(checkedSpans(), QStringList { "10 s" });
    QVERIFY(!window->pauseButton()->isChecked());
    window->pauseButton()->click();
    QCOMPARE(checkedSpans(), QStringList());
}

// Tab from the board choice lands on the span that is chosen, whichever it
// is and whichever span had the focus before; the others follow, then Pause.
void TestTrendsWindow::tabReachesTheChosenSpan()
{
    TrendsWindow* window = openPaused();
    window->chart()->follow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    const auto tab = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    window->boardChoice()->setFocus();
    QCOMPARE(tab(), window->spanButton(60'000'000));
    window->spanButton(10'000'000)->setFocus();
    window->spanButton(600'000'000)->click();
    window->boardChoice()->setFocus();
    QCOMPARE(tab(), window->spanButton(600'000'000));
    QSet<QWidget*> others;
    for (int i = 0; i < 4; ++i)
        others << tab();
    QCOMPARE(others.size(), 4);
    QVERIFY(!others.contains(window->spanButton(600'000'000)));
    QCOMPARE(tab(), window->pauseButton());
    // Clicked again, the chosen span stays chosen.
    window->spanButton(600'000'000)->click();
    QVERIFY(window->spanButton(600'000'000)->isChecked());
}

void TestTrendsWindow::newestBoardIsDrawnUntilOneIsChosen()
{
    form->openTrends();
    TrendsWindow* window = form->trends().window();
    QComboBox* choice = window->boardChoice();
    form->trends().record(status(kBoard, kStartUs, 1, {}));
    QCOMPARE(window->chart()->board(), kBoard);
    form->trends().record(status(kSecondBoard, kStartUs + 1, 2, {}));
    QCOMPARE(choice->count(), 2);
    QCOMPARE(choice->currentText(), QStringLiteral("10.208.4.21"));
    QCOMPARE(window->chart()->board(), kSecondBoard);
    // The user's choice stays when yet another board appears.
    choice->setCurrentIndex(0);
    Q_EMIT choice->activated(0);
    QCOMPARE(window->chart()->board(), kBoard);
    form->trends().record(status(0x0AD00416, kStartUs + 2, 3, {}));
    QCOMPARE(choice->count(), 3);
    QCOMPARE(window->chart()->board(), kBoard);
}

// "Board:" is read with the board it shows, as its value and its text.
void TestTrendsWindow::boardChoiceIsReadWithItsBoard()
{
    form->openTrends();
    TrendsWindow* window = form->trends().window();
    form->trends().record(status(kBoard, kStartUs, 1, {}));
    QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(window->boardChoice());
    QCOMPARE(choice->role(), QAccessible::ComboBox);
    QCOMPARE(choice->text(QAccessible::Value), QStringLiteral("10.208.4.20"));
    QVERIFY(choice->textInterface());
    QCOMPARE(choice->textInterface()->text(0, -1), QStringLiteral("10.208.4.20"));
    form->trends().record(status(kSecondBoard, kStartUs + 1, 2, {}));
    QCOMPARE(choice->textInterface()->text(0, -1), QStringLiteral("10.208.4.21"));
    // Its list is still there to choose from.
    QCOMPARE(choice->childCount(), 1);
    QVERIFY(choice->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
}

void TestTrendsWindow::paintsAtMostOnceAFrame()
{
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    chart->follow();
    QTest::qWait(50);
    const std::uint64_t paints = chart->paintCount();
    const std::uint64_t frames = FramePacer::instance().framesShown();
    std::int64_t time = kStartUs;
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    while (clock.elapsed() < 500) {
        for (int i = 0; i < 10; ++i, ++sent)
            form->trends().record(status(kBoard, time += 100, std::uint8_t(sent), {}));
        QCoreApplication::processEvents();
    }
    QTest::qWait(60);
    const std::uint64_t painted = chart->paintCount() - paints;
    const std::uint64_t served = FramePacer::instance().framesShown() - frames;
    qInfo("%d samples, %llu frames, %llu paints", sent, (unsigned long long)served,
        (unsigned long long)painted);
    QVERIFY(painted >= 1);
    QVERIFY(painted <= served + 1);
    QVERIFY(std::uint64_t(sent) > 4 * painted);
}

void TestTrendsWindow::followingPaintsOnceAPixelOfTime()
{
    // A minute over 1,000 pixels: 60 ms a pixel. Datagrams every millisecond
    // of real time move the picture by a pixel 16 or 17 times a second.
    TrendsWindow* window = openPaused();
    TrendsChart* chart = window->chart();
    chart->setSpan(60'000'000);
    chart->follow();
    QElapsedTimer clock;
    clock.start();
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() * 1000;
    form->trends().record(status(kBoard, start, 0, {}));
    QTest::qWait(50);
    const std::uint64_t paints = chart->paintCount();
    clock.restart();
    while (clock.elapsed() < 1000) {
        form->trends().record(status(kBoard, start + 50'000 + clock.nsecsElapsed() / 1000, 1, {}));
        QTest::qWait(1);
    }
    const std::uint64_t painted = chart->paintCount() - paints;
    qInfo("%llu paints in a second", (unsigned long long)painted);
    QVERIFY(painted >= 5);
    QVERIFY(painted <= 20);
}

void TestTrendsWindow::geometryIsRemembered()
{
    QSettings settings(QStringLiteral("zuvezuz"), QStringLiteral("zuvezuz"));
    // The tests never write the real user's settings (on Windows they run
    // in a Wine prefix of their own).
#ifndef _WIN32
    QVERIFY(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
#endif
    {
        // Without the main window's settings (a --defaults start) nothing is kept.
        TrendsWindow unkept(form->trends().boards(), *boxes);
        unkept.show();
        QVERIFY(QTest::qWaitForWindowExposed(&unkept));
        unkept.close();
        settings.sync();
        QVERIFY(!settings.contains(QStringLiteral("trends/geometry")));
    }
    form->trends().keepGeometryIn(&settings);
    form->openTrends();
    TrendsWindow* window = form->trends().window();
    window->setGeometry(QRect(130, 90, 900, 640));
    QTest::qWait(20);
    const QRect kept = window->geometry();
    window->close();
    QVERIFY(settings.contains(QStringLiteral("trends/geometry")));
    // The next run's window opens where this one was.
    TrendsWindow next(form->trends().boards(), *boxes, &settings);
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QCOMPARE(next.geometry(), kept);
}

void TestTrendsWindow::closingEitherWindowFirstEndsTheLoopWithZero_data()
{
    QTest::addColumn<bool>("trendsFirst");
    QTest::newRow("trends first") << true;
    QTest::newRow("main first") << false;
}

void TestTrendsWindow::closingEitherWindowFirstEndsTheLoopWithZero()
{
    QFETCH(bool, trendsFirst);
    form.reset();
    auto* app = static_cast<Application*>(QCoreApplication::instance());
    QPointer<TForm1> main;
    QPointer<TrendsWindow> trendsWindow;
    bool trendsClosedFirst = false;
    const int code = app->run([&] {
        auto window = std::make_unique<TForm1>(*boxes);
        main = window.get();
        QTimer::singleShot(0, window.get(), [&] { main->openTrends(); });
        QTimer::singleShot(100, window.get(), [&] {
            trendsWindow = main->trends().window();
            QVERIFY(trendsWindow && trendsWindow->isVisible());
            if (trendsFirst) {
                trendsWindow->close();
                // The main window goes on alone.
                QTimer::singleShot(50, main.data(), [&] {
                    trendsClosedFirst = main->isVisible() && !trendsWindow->isVisible();
                    main->close();
                });
            } else {
                main->close();
            }
        });
        return window;
    });
    QCOMPARE(code, 0);
    QVERIFY(main.isNull());
    QVERIFY(trendsWindow.isNull());
    QCOMPARE(trendsClosedFirst, trendsFirst);
}

int main(int argc, char** argv)
{
    // Settings go to a folder of this run, never the user's.
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(configuration.path()));
    ScriptedDialogs dialogs;
    boxes = &dialogs;
    Application app(argc, argv, dialogs);
    TestTrendsWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_trends_window.moc"
