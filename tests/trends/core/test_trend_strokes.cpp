// The ADC line's strokes cut into runs along the rows: exactly the strokes'
// pixels, each once, against a pixel-by-pixel picture of the strokes.
#include <QtTest>

#include "trends/core/trend_strokes.h"

#include <random>

using namespace zuvezuz::trends;

namespace {

constexpr int kFirstX = 64;

// Every pixel of the strokes, and how often the rectangles cover it.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<int> strokes; // 1 where a stroke is
    std::vector<int> rects; // how many rectangles cover the pixel
};

Coverage coverageOf(
    const std::vector<ColumnStroke>& strokes, const std::vector<PixelRect>& rects, int height)
{
    Coverage c { int(strokes.size()), height, {}, {} };
    c.strokes.assign(std::size_t(c.width * height), 0);
    c.rects.assign(c.strokes.size(), 0);
    for (int x = 0; x < c.width; ++x)
        for (int y = strokes[std::size_t(x)].top; y <= strokes[std::size_t(x)].bottom; ++y)
            c.strokes[std::size_t(y * c.width + x)] = 1;
    for (const PixelRect& r : rects) {
        if (r.width <= 0 || r.height <= 0 || r.x < kFirstX || r.x + r.width > kFirstX + c.width
            || r.y < 0 || r.y + r.height > height)
            return {}; // outside the strokes' columns and rows: never equal
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x - kFirstX; x < r.x - kFirstX + r.width; ++x)
                ++c.rects[std::size_t(y * c.width + x)];
    }
    return c;
}

void verifySamePixels(const std::vector<ColumnStroke>& strokes, int height)
{
    const std::vector<PixelRect> rects = strokeRects(kFirstX, strokes);
    const Coverage c = coverageOf(strokes, rects, height);
    QVERIFY2(c.width == int(strokes.size()), "a rectangle outside the strokes");
    QCOMPARE(c.rects, c.strokes);
}

} // namespace

class TestTrendStrokes final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void samePixelsAsTheStrokes_data();
    void samePixelsAsTheStrokes();
    void randomStrokesKeepTheirPixels();
};

void TestTrendStrokes::samePixelsAsTheStrokes_data()
{
    QTest::addColumn<QList<QPoint>>("strokes"); // (top, bottom) a column
    QTest::addColumn<int>("rects"); // how many the pixels are cut into
    const QPoint none(0, -1);
    QTest::newRow("nothing") << QList<QPoint> {} << 0;
    QTest::newRow("only empty columns") << QList<QPoint> { none, none } << 0;
    QTest::newRow("one pixel") << QList<QPoint> { QPoint(5, 5) } << 1;
    QTest::newRow("one tall stroke") << QList<QPoint> { QPoint(0, 30) } << 1;
    // Dense samples over a long span: every column from the top to the bottom.
    QTest::newRow("alike columns are one rectangle") << QList<QPoint>(200, QPoint(2, 40)) << 1;
    QList<QPoint> band(40, QPoint(0, 9));
    band[20] = QPoint(0, 4);
    QTest::newRow("a dip in a wide band") << band << 3;
    band[20] = none;
    QTest::newRow("a gap splits a wide band") << band << 2;
    // Strokes apart from their neighbours: a rectangle each, fewer than runs.
    QTest::newRow("a gap between short strokes")
        << QList<QPoint> { QPoint(2, 9), QPoint(2, 9), none, QPoint(2, 9) } << 3;
    QTest::newRow("neighbours apart")
        << QList<QPoint> { QPoint(0, 3), QPoint(10, 12), QPoint(0, 3) } << 3;
    QTest::newRow("staircase down")
        << QList<QPoint> { QPoint(0, 2), QPoint(2, 4), QPoint(4, 6), QPoint(6, 8) } << 4;
    QTest::newRow("a spike on a flat line")
        << QList<QPoint> { QPoint(20, 20), QPoint(20, 20), QPoint(0, 20), QPoint(20, 20) } << 4;
}

void TestTrendStrokes::samePixelsAsTheStrokes()
{
    QFETCH(QList<QPoint>, strokes);
    QFETCH(int, rects);
    std::vector<ColumnStroke> columns;
    for (const QPoint& s : strokes)
        columns.push_back({ s.x(), s.y() });
    verifySamePixels(columns, 64);
    QCOMPARE(int(strokeRects(kFirstX, columns).size()), rects);
}

void TestTrendStrokes::randomStrokesKeepTheirPixels()
{
    std::mt19937 random(20240611);
    // Lines that wander by up to `move` rows a column with strokes up to
    // 2 * `reach` + 1 tall: from steep thin lines (a rectangle a column) to
    // dense bands (runs along the rows).
    for (int round = 0; round < 400; ++round) {
        const int height = 1 + int(random() % 80);
        const int width = 1 + int(random() % 300);
        const int move = int(random() % std::uint32_t(height));
        const int reach = int(random() % std::uint32_t(height));
        std::vector<ColumnStroke> strokes;
        int level = int(random() % std::uint32_t(height));
        for (int x = 0; x < width; ++x) {
            if (random() % 10 == 0) {
                strokes.push_back({}); // a column without samples
                continue;
            }
            level = std::clamp(
                level + int(random() % std::uint32_t(2 * move + 1)) - move, 0, height - 1);
            const int up = int(random() % std::uint32_t(reach + 1));
            const int down = int(random() % std::uint32_t(reach + 1));
            strokes.push_back({ std::max(level - up, 0), std::min(level + down, height - 1) });
        }
        verifySamePixels(strokes, height);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

QTEST_APPLESS_MAIN(TestTrendStrokes)
#include "test_trend_strokes.moc"
