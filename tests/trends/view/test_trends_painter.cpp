// The trends chart's quick ways of painting (thin shapes through a pixel
// layer, the time axis's labels kept from paint to paint, the plot's columns
// of the background drawn anew beside the kept labels) against the plain one
// (every shape a rectangle of the painter, every label made afresh, the
// whole background at once, as "Save image…" paints): the same pixels.
#include <QtTest>

#include <QPainter>

#include "trends/core/trend_history.h"
#include "trends/view/trends_painter.h"

#include <random>

using namespace zuvezuz;
using namespace zuvezuz::trends;

namespace {

constexpr std::int64_t kStartUs = 1'700'000'000'000'000;

// 200 s of a board at about 1,000 datagrams a second: a steep saw on the
// ADC with noise, inputs from a bit that changes every datagram to one that
// changes every minute, outputs switched now and then, and a silence of
// 20 s in the middle.
const TrendHistory& history()
{
    static const TrendHistory kept = [] {
        TrendHistory h;
        std::mt19937 random(7);
        std::int64_t time = kStartUs;
        std::uint32_t outputs = 0x00F0000F;
        for (std::uint32_t i = 0; i < 200'000; ++i) {
            time += 500 + std::int64_t(random() % 1000);
            if (i == 100'000)
                time += 20'000'000;
            if (random() % 3000 == 0)
                outputs ^= std::uint32_t(1) << (random() % 32);
            const auto adc = std::uint8_t((i * 3 + random() % 9) % 256);
            h.append({ time, adc, i ^ (i >> 1), outputs });
        }
        return h;
    }();
    return kept;
}

// A chart is painted at its place in the window: moved by `offset`.
QImage paint(QSize size, const TrendPicture& picture, QImage::Format format, QPoint offset = {})
{
    QImage image(size + QSize(offset.x(), offset.y()), format);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.translate(offset);
    paintTrends(painter, size, picture);
    return image;
}

} // namespace

class TestTrendsPainter final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quickPaintsMatchThePlainOne_data();
    void quickPaintsMatchThePlainOne();
    void layersServeDenseShapesOnly();
    void plotBackgroundBesideTheKeptLabels_data();
    void plotBackgroundBesideTheKeptLabels();
};

void TestTrendsPainter::quickPaintsMatchThePlainOne_data()
{
    QTest::addColumn<qint64>("fromUs"); // after the first sample
    QTest::addColumn<qint64>("spanUs");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("outputs");
    const qint64 s = 1'000'000;
    const QSize wide(1920 + 100, 900);
    const QSize small(700, 420);
    QTest::newRow("everything, wide") << qint64(0) << 220 * s << wide << true;
    QTest::newRow("everything, small") << qint64(0) << 220 * s << small << false;
    QTest::newRow("a minute") << 30 * s << 60 * s << wide << false;
    QTest::newRow("10 s across the silence") << 95 * s << 10 * s << small << true;
    QTest::newRow("a second") << 10 * s << s << wide << true;
    QTest::newRow("20 ms") << 50 * s << qint64(20'000) << small << true;
    QTest::newRow("before the first sample") << -5 * s << 10 * s << small << true;
    QTest::newRow("past the newest sample") << 200 * s << 60 * s << wide << false;
    QTest::newRow("smallest chart") << qint64(0) << 220 * s << QSize(400, 300) << true;
}

void TestTrendsPainter::quickPaintsMatchThePlainOne()
{
    QFETCH(qint64, fromUs);
    QFETCH(qint64, spanUs);
    QFETCH(QSize, size);
    QFETCH(bool, outputs);
    TrendPicture plain;
    plain.history = &history();
    plain.range = { history().firstTimeUs() + fromUs, history().firstTimeUs() + fromUs + spanUs };
    plain.outputs = outputs;
    plain.cursorX = size.width() / 3;
    plain.markerUs = plain.range.fromUs + spanUs / 2;
    TrendAxisTexts texts;
    QImage scratch;
    TrendPicture quick = plain;
    quick.axisTexts = &texts;
    quick.scratch = &scratch;
    // The screen's formats (with and without an alpha channel), the chart
    // at the window's corner or further in.
    for (const QImage::Format format :
        { QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied }) {
        for (const QPoint offset : { QPoint(0, 0), QPoint(9, 41) }) {
            const QImage want = paint(size, plain, format, offset);
            QCOMPARE(paint(size, quick, format, offset), want);
            // Again, with the labels kept from the paint before.
            QCOMPARE(paint(size, quick, format, offset), want);
        }
    }
}

void TestTrendsPainter::layersServeDenseShapesOnly()
{
    // A minute of the steep saw is thin strokes; 20 ms is a few samples. So
    // the cases above compared both ways.
    for (const auto& [spanUs, layered] :
        { std::pair { 60'000'000LL, true }, { 20'000LL, false } }) {
        TrendPicture picture;
        picture.history = &history();
        picture.range = { history().firstTimeUs() + 50'000'000,
            history().firstTimeUs() + 50'000'000 + spanUs };
        QImage scratch;
        picture.scratch = &scratch;
        paint(QSize(1000, 700), picture, QImage::Format_RGB32, QPoint(9, 41));
        QCOMPARE(!scratch.isNull(), layered);
    }
}

void TestTrendsPainter::plotBackgroundBesideTheKeptLabels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("outputs");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("wide") << QSize(2020, 900) << true << 9;
    QTest::newRow("inputs only") << QSize(1000, 700) << false << 9;
    QTest::newRow("smallest, large text") << QSize(400, 300) << true << 20;
    QTest::newRow("tall rows, small text") << QSize(900, 1400) << false << 6;
}

void TestTrendsPainter::plotBackgroundBesideTheKeptLabels()
{
    QFETCH(QSize, size);
    QFETCH(bool, outputs);
    QFETCH(int, pointSize);
    QFont font;
    font.setPointSize(pointSize);
    QImage kept(size, QImage::Format_RGB32);
    {
        QPainter painter(&kept);
        paintTrendsBackground(painter, size, outputs, font);
    }
    QImage drawn(size, QImage::Format_RGB32);
    drawn.fill(Qt::black);
    {
        const TrendLayout layout = TrendLayout::of(size, outputs, QFontMetrics(font).height());
        const QRect left(0, 0, layout.plotLeft(), size.height());
        const QRect right(QPoint(layout.plotLeft() + layout.plotWidth(), 0),
            QPoint(size.width() - 1, size.height() - 1));
        QPainter painter(&drawn);
        painter.drawImage(left, kept, left);
        painter.drawImage(right, kept, right);
        paintTrendsPlotBackground(painter, size, outputs, font);
    }
    QCOMPARE(drawn, kept);
}

QTEST_MAIN(TestTrendsPainter)
#include "test_trends_painter.moc"
