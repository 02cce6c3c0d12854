// The trends' summaries against the brute-force reference (trend_reference.h),
// the bit strips' change marks, the history past its full-resolution hour,
// the view's zoom and pan, the description and the CSV of "Copy values".
#include <QtTest>

#include "trends/core/trend_boards.h"
#include "trends/core/trend_gap_rule.h"
#include "trends/core/trend_history.h"
#include "trend_reference.h"
#include "trends/core/trend_texts.h"
#include "trends/core/trend_timeline.h"

#include <random>

using namespace zuvezuz::trends;

namespace {

// How the times of a random series move from one sample to the next.
enum class Pace { Steady, Bursts, SameTimes, ClockSetBack };

std::vector<TrendSample> randomSeries(std::mt19937& random, std::size_t count, Pace pace)
{
    std::vector<TrendSample> series;
    std::int64_t time = 1'700'000'000'000'000;
    std::uint32_t inputs = random();
    for (std::size_t i = 0; i < count; ++i) {
        switch (pace) {
        case Pace::Steady:
            time += 1000;
            break;
        case Pace::Bursts:
            time += random() % 8 == 0 ? std::int64_t(random() % 5'000'000)
                                      : std::int64_t(random() % 50);
            break;
        case Pace::SameTimes:
            time += random() % 3 == 0 ? 1000 : 0;
            break;
        case Pace::ClockSetBack:
            time += random() % 50 == 0 ? -std::int64_t(random() % 2'000'000) : 700;
            break;
        }
        // A few bits bounce, the rest stay: the strips' usual picture.
        if (random() % 4 == 0)
            inputs ^= std::uint32_t(1) << (random() % 32);
        series.push_back({ time, std::uint8_t(random()), inputs, std::uint32_t(random() % 3) });
    }
    return series;
}

void compareWithReference(const TrendHistory& history, const std::vector<TrendSample>& kept,
    std::int64_t from, std::int64_t to, int columnCount)
{
    const auto got = history.columns(from, to, columnCount);
    const auto want = reference::columns(kept, history.firstFullSample(), from, to, columnCount);
    QCOMPARE(got.size(), want.size());
    for (int c = 0; c < columnCount; ++c)
        QVERIFY2(want[std::size_t(c)].matches(got[std::size_t(c)]),
            qPrintable(QStringLiteral("column %1 of %2 over [%3, %4)")
                           .arg(c)
                           .arg(columnCount)
                           .arg(from)
                           .arg(to)));
}

TrendSample at(std::int64_t timeUs, std::uint32_t inputs, std::uint8_t adc = 0)
{
    return { timeUs, adc, inputs, 0 };
}

} // namespace

class TestTrendHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void columnsMatchTheBruteForce_data();
    void columnsMatchTheBruteForce();
    void blocksBeyondTheHourMatchTheBruteForce();
    void bitStripChangeMarks();
    void placesAndTheSampleBefore();
    void gapRule_data();
    void gapRule();
    void gapsInColumnsSilenceAndCsv();
    void historyStaysBoundedOverALongFeed();
    void boardsAreKeptApartAndCapped();

    void zoomKeepsTheTimeUnderThePointer_data();
    void zoomKeepsTheTimeUnderThePointer();
    void spansFollowPauseAndPan();

    void descriptionText_data();
    void descriptionText();
    void valuesCsv();
    void valuesCsvInBlocksWhenLong();
};

void TestTrendHistory::columnsMatchTheBruteForce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pace");
    QTest::addColumn<int>("columnCount");
    QTest::newRow("empty") << 0 << int(Pace::Steady) << 10;
    QTest::newRow("one sample") << 1 << int(Pace::Steady) << 3;
    QTest::newRow("a block and one") << 17 << int(Pace::Bursts) << 5;
    QTest::newRow("steady, 1920 columns") << 70'000 << int(Pace::Steady) << 1920;
    QTest::newRow("bursts") << 20'000 << int(Pace::Bursts) << 640;
    QTest::newRow("many samples at one time") << 9'000 << int(Pace::SameTimes) << 333;
    QTest::newRow("clock set back") << 9'000 << int(Pace::ClockSetBack) << 101;
    QTest::newRow("one column") << 5'000 << int(Pace::Bursts) << 1;
}

void TestTrendHistory::columnsMatchTheBruteForce()
{
    QFETCH(int, count);
    QFETCH(int, pace);
    QFETCH(int, columnCount);
    std::mt19937 random(std::uint32_t(count * 31 + pace));
    const auto series = randomSeries(random, std::size_t(count), Pace(pace));
    TrendHistory history;
    for (const TrendSample& s : series)
        history.append(s);
    const auto kept = reference::inTimeOrder(series);
    QCOMPARE(history.sampleCount(), std::uint64_t(count));

    const std::int64_t first = kept.empty() ? 0 : kept.front().timeUs;
    const std::int64_t last = kept.empty() ? 1000 : kept.back().timeUs;
    // The whole history, stretches inside it, around its ends, and ranges
    // whose columns are narrower than the gaps between samples.
    compareWithReference(history, kept, first, last + 1, columnCount);
    compareWithReference(history, kept, first - 5000, last + 5000, columnCount);
    for (int round = 0; round < 20; ++round) {
        const std::int64_t span = std::max<std::int64_t>(last - first, 1);
        const std::int64_t from
            = first - 1000 + std::int64_t(random() % std::uint64_t(span + 2000));
        const std::int64_t width = 1 + std::int64_t(random() % std::uint64_t(span + 1));
        compareWithReference(history, kept, from, from + width, columnCount);
    }
}

void TestTrendHistory::blocksBeyondTheHourMatchTheBruteForce()
{
    // A "full resolution" of 20 s stands in for the hour: the rule is the same.
    constexpr std::int64_t kFullUs = 20'000'000;
    std::mt19937 random(7);
    const auto series = randomSeries(random, 150'000, Pace::Bursts);
    TrendHistory history(kFullUs);
    for (const TrendSample& s : series)
        history.append(s);
    const auto kept = reference::inTimeOrder(series);
    QVERIFY(history.firstFullSample() > 10 * TrendHistory::kChunkSamples);
    QCOMPARE(history.firstFullSample() % TrendHistory::kChunkSamples, std::uint64_t(0));
    // Every sample of the last 20 s is still kept one by one.
    QVERIFY(kept[history.firstFullSample()].timeUs <= kept.back().timeUs - kFullUs + 5'000'000);
    QVERIFY(kept[history.firstFullSample() - 1].timeUs < kept.back().timeUs - kFullUs);

    const std::int64_t first = kept.front().timeUs;
    const std::int64_t last = kept.back().timeUs;
    const std::int64_t border = kept[history.firstFullSample()].timeUs;
    compareWithReference(history, kept, first, last + 1, 1920);
    compareWithReference(history, kept, first, last + 1, 7);
    compareWithReference(history, kept, border - 60'000'000, border + 3'000'000, 500);
    for (int round = 0; round < 20; ++round) {
        const std::int64_t from = first + std::int64_t(random() % std::uint64_t(last - first));
        compareWithReference(history, kept, from, from + 1 + std::int64_t(random() % 90'000'000),
            int(1 + random() % 800));
    }
}

void TestTrendHistory::bitStripChangeMarks()
{
    // Columns of 1 ms from t = 0; bit 0 bounces in column 1, bit 1 rises
    // exactly at the start of column 3, bit 2 stays high.
    TrendHistory history;
    for (const TrendSample& s : { at(100, 0b100), at(1100, 0b101), at(1200, 0b100), at(1300, 0b101),
             at(2500, 0b101), at(3000, 0b111), at(3999, 0b111), at(5000, 0b110) })
        history.append(s);
    const auto columns = history.columns(0, 6000, 6);
    const std::vector<std::uint32_t> changed { 0, 0b001, 0, 0, 0, 0 };
    const std::vector<std::uint32_t> first { 0b100, 0b101, 0b101, 0b111, 0, 0b110 };
    const std::vector<std::uint32_t> last { 0b100, 0b101, 0b101, 0b111, 0, 0b110 };
    for (std::size_t c = 0; c < columns.size(); ++c) {
        QCOMPARE(columns[c].inputs.changed, changed[c]);
        if (c == 4) {
            QVERIFY(columns[c].empty());
            continue;
        }
        QCOMPARE(columns[c].inputs.first, first[c]);
        QCOMPARE(columns[c].inputs.last, last[c]);
    }
    // Over the whole stretch every bit that ever moved is marked.
    QCOMPARE(history.summarise(0, 6000).inputs.changed, 0b011u);
}

void TestTrendHistory::placesAndTheSampleBefore()
{
    TrendHistory history;
    QVERIFY(history.before(5).empty());
    for (const TrendSample& s : { at(10, 1, 5), at(20, 2, 6), at(20, 3, 7), at(30, 4, 8) })
        history.append(s);
    QCOMPARE(history.placeAt(0), 0u);
    QCOMPARE(history.placeAt(10), 0u);
    QCOMPARE(history.placeAt(11), 1u);
    QCOMPARE(history.placeAt(20), 1u);
    QCOMPARE(history.placeAt(21), 3u);
    QCOMPARE(history.placeAt(31), 4u);
    QVERIFY(history.before(10).empty());
    QCOMPARE(history.before(21).adcLast, 7);
    QCOMPARE(history.before(1000).inputs.last, 4u);
    QCOMPARE(history.newest()->adc, 8);
    // A sample from a clock set back is taken at the newest time.
    history.append(at(15, 9, 9));
    QCOMPARE(history.lastTimeUs(), 30);
    QCOMPARE(history.newest()->timeUs, 30);
}

void TestTrendHistory::gapRule_data()
{
    // Intervals in milliseconds, one after the other; the silences they end
    // that are gaps marked 'g'.
    QTest::addColumn<QList<int>>("intervalsMs");
    QTest::addColumn<QString>("gaps");
    QTest::newRow("a minute with no pace known") << QList<int> { 60'000 } << "g";
    QTest::newRow("the floor itself is no gap") << QList<int> { 2000, 2001 } << ".g";
    QTest::newRow("fast pace: only past the floor")
        << QList<int> { 10, 10, 10, 10, 1500, 2500, 10 } << ".....g.";
    QTest::newRow("a slow pace is learnt after three")
        << QList<int> { 5000, 5000, 5000, 5000, 15'000, 15'001 } << "ggg..g";
    QTest::newRow("two lost datagrams in a row are held")
        << QList<int> { 1000, 1000, 1000, 3000, 3001 } << "....g";
    QTest::newRow("one long silence does not move the pace")
        << QList<int> { 1000, 1000, 1000, 1000, 60'000, 3001, 1000 } << "....gg.";
    // From 100 ms to 10 s: a gap each time until 10 s is the median of the
    // last 15 (the lower middle: eight of them).
    QTest::newRow("a change of pace breaks the line until it is usual")
        << (QList<int>(15, 100) + QList<int>(10, 10'000)) << QString(15, '.') + "gggggggg..";
}

void TestTrendHistory::gapRule()
{
    QFETCH(QList<int>, intervalsMs);
    QFETCH(QString, gaps);
    GapRule rule;
    QString got;
    for (int ms : intervalsMs)
        got += rule.endsGap(std::int64_t(ms) * 1000) ? 'g' : '.';
    QCOMPARE(got, gaps);
    // The same rule through a history's samples.
    std::vector<TrendSample> series { { 0, 0, 0, 0 } };
    for (int ms : intervalsMs)
        series.push_back({ series.back().timeUs + std::int64_t(ms) * 1000, 0, 0, 0 });
    TrendHistory history;
    for (const TrendSample& sample : series)
        history.append(sample);
    QString fromHistory;
    for (std::uint64_t i = 1; i < history.sampleCount(); ++i)
        fromHistory += history.gapBefore(i) ? 'g' : '.';
    QCOMPARE(fromHistory, gaps);
}

void TestTrendHistory::gapsInColumnsSilenceAndCsv()
{
    // Two answers a minute apart, then a steady pace of 100 ms.
    constexpr std::int64_t t0 = 1'700'000'000'000'000;
    TrendHistory history;
    history.append({ t0, 65, 1, 0 });
    history.append({ t0 + 60'000'000, 0, 2, 0 });
    for (int i = 1; i <= 5; ++i)
        history.append({ t0 + 60'000'000 + i * 100'000, std::uint8_t(i), 2, 0 });
    // Columns of 10 s: the second answer's column follows a gap.
    const auto columns = history.columns(t0, t0 + 70'000'000, 7);
    QVERIFY(!columns[0].gapBefore);
    QVERIFY(columns[6].gapBefore);
    QVERIFY(!columns[6].gapInside);
    QVERIFY(history.summarise(t0, t0 + 70'000'000).gapInside);
    // Nothing was heard inside the gap, nor before the first answer, nor
    // long after the newest; at each answer, and within the steady pace,
    // there was.
    QVERIFY(history.silentAt(t0 - 1));
    QVERIFY(!history.silentAt(t0));
    QVERIFY(history.silentAt(t0 + 1));
    QVERIFY(history.silentAt(t0 + 59'999'999));
    QVERIFY(!history.silentAt(t0 + 60'000'000));
    QVERIFY(!history.silentAt(t0 + 60'250'000));
    const std::int64_t newest = history.lastTimeUs();
    QVERIFY(!history.silentAt(newest + history.gapThresholdUs()));
    QVERIFY(history.silentAt(newest + history.gapThresholdUs() + 1));
    // "Copy values" marks the row after the gap.
    std::string csv;
    QCOMPARE(appendValuesCsv(csv, history, t0, t0 + 60'200'000), 3u);
    const QStringList rows = QString::fromStdString(csv).split('\n', Qt::SkipEmptyParts);
    QVERIFY(rows[1].endsWith(",0"));
    QVERIFY(rows[2].endsWith(",1"));
    QVERIFY(rows[3].endsWith(",0"));
    // A row of a block that holds the gap says so too.
    csv.clear();
    appendValuesCsv(csv, history, t0, t0 + 70'000'000, 1);
    QVERIFY(QString::fromStdString(csv).split('\n', Qt::SkipEmptyParts)[1].endsWith(",1"));
}

void TestTrendHistory::historyStaysBoundedOverALongFeed()
{
    // 1,000 datagrams a second for three hours: past the first hour, memory
    // grows only by the kept blocks.
    TrendHistory history;
    std::int64_t time = 1'700'000'000'000'000;
    std::size_t afterOneHour = 0;
    std::size_t afterTwoHours = 0;
    for (int hour = 0; hour < 3; ++hour) {
        for (int i = 0; i < 3'600'000; ++i) {
            time += 1000;
            history.append({ time, std::uint8_t(i), std::uint32_t(i >> 6), 0 });
        }
        (hour == 0 ? afterOneHour : afterTwoHours) = history.memoryBytes();
    }
    const std::size_t afterThreeHours = history.memoryBytes();
    qInfo("history bytes: %zu after 1 h, %zu after 2 h, %zu after 3 h", afterOneHour, afterTwoHours,
        afterThreeHours);
    // Each further hour costs the kept blocks' summaries: well below 1 %.
    QVERIFY(afterThreeHours - afterTwoHours < afterOneHour / 100);
    QVERIFY(afterThreeHours < afterOneHour + afterOneHour / 20);
    // The last hour is still there sample by sample.
    QVERIFY(history.sampleCount() - history.firstFullSample() >= 3'600'000);
    QVERIFY(history.sampleCount() - history.firstFullSample()
        < 3'600'000 + 2 * TrendHistory::kChunkSamples);
}

void TestTrendHistory::boardsAreKeptApartAndCapped()
{
    TrendBoards boards;
    QVERIFY(boards.record(0x7F000001, at(1, 1)));
    QVERIFY(boards.record(0x7F000002, at(2, 2)));
    QVERIFY(!boards.record(0x7F000001, at(3, 3)));
    QCOMPARE(boards.newestAddress(), 0x7F000001u);
    QCOMPARE(boards.history(0x7F000001)->sampleCount(), 2u);
    QCOMPARE(boards.history(0x7F000002)->newest()->inputs, 2u);
    // Past the cap the board heard from least recently is forgotten.
    for (std::uint32_t a = 0; a < TrendBoards::kMaxBoards; ++a)
        boards.record(0x0A000000 + a, at(10 + a, a));
    QCOMPARE(boards.addresses().size(), TrendBoards::kMaxBoards);
    QVERIFY(!boards.history(0x7F000002));
    QVERIFY(!boards.history(0x7F000001));
    QVERIFY(boards.history(0x0A000000));
}

void TestTrendHistory::zoomKeepsTheTimeUnderThePointer_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("factor");
    QTest::newRow("in at the middle") << 0.5 << 0.8;
    QTest::newRow("out at the left edge") << 0.0 << 1.25;
    QTest::newRow("in at the right edge") << 1.0 << 0.5;
    QTest::newRow("far in near the right") << 0.93 << 0.001;
    QTest::newRow("far out near the left") << 0.07 << 1000.0;
}

void TestTrendHistory::zoomKeepsTheTimeUnderThePointer()
{
    QFETCH(double, fraction);
    QFETCH(double, factor);
    TrendTimeline timeline;
    const TimeRange shown { 1'700'000'000'000'000, 1'700'000'060'000'000 };
    const auto timeAt
        = [](TimeRange r, double f) { return double(r.fromUs) + f * double(r.spanUs()); };
    timeline.zoomAt(shown, fraction, factor);
    const TimeRange zoomed = timeline.range(0, 0);
    QVERIFY(!timeline.following());
    QVERIFY(std::abs(timeAt(zoomed, fraction) - timeAt(shown, fraction)) <= 1.0);
    QVERIFY(std::abs(double(zoomed.spanUs()) - factor * double(shown.spanUs())) <= 1.0);
    // Zooming back out returns to the same stretch.
    timeline.zoomAt(zoomed, fraction, 1.0 / factor);
    const TimeRange back = timeline.range(0, 0);
    QVERIFY(std::abs(back.fromUs - shown.fromUs) <= 2);
    QVERIFY(std::abs(back.toUs - shown.toUs) <= 2);
}

void TestTrendHistory::spansFollowPauseAndPan()
{
    TrendTimeline timeline;
    QVERIFY(timeline.following());
    // Following: the newest sample just inside the right edge, a minute across.
    QCOMPARE(timeline.range(0, 100'000'000), (TimeRange { 40'000'001, 100'000'001 }));
    timeline.setSpan(10'000'000, {});
    QCOMPARE(timeline.range(0, 100'000'000), (TimeRange { 90'000'001, 100'000'001 }));
    timeline.setSpan(TrendTimeline::kEverything, {});
    QCOMPARE(timeline.range(5, 100'000'000), (TimeRange { 5, 100'000'001 }));
    // Paused, newer samples do not move it; a span keeps its right edge.
    timeline.pause({ 10, 20'000'010 });
    QCOMPARE(timeline.range(5, 900'000'000), (TimeRange { 10, 20'000'010 }));
    timeline.setSpan(1'000'000, timeline.range(5, 900'000'000));
    QCOMPARE(timeline.range(5, 900'000'000), (TimeRange { 19'000'010, 20'000'010 }));
    timeline.panBy(timeline.range(0, 0), -500'000);
    QCOMPARE(timeline.range(0, 0), (TimeRange { 18'500'010, 19'500'010 }));
    // Following again keeps the width the user came to.
    timeline.follow();
    QCOMPARE(timeline.range(0, 50'000'000), (TimeRange { 49'000'001, 50'000'001 }));
}

void TestTrendHistory::descriptionText_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("newest");
    QTest::addColumn<uint>("changed");
    QTest::addColumn<QString>("text");
    QTest::newRow("before any datagram") << "." << -1 << 0u << "No status datagram yet.";
    QTest::newRow("full stop")
        << "." << 128 << 0x0208u
        << "ADC 2.5088 V. Inputs changed: 0.3, 1.1. Shown: 0.0196 V to 4.998 V.";
    QTest::newRow("comma, nothing changed")
        << "," << 51 << 0u << "ADC 0,9996 V. Inputs changed: none. Shown: 0,0196 V to 4,998 V.";
    QTest::newRow("last bit") << "." << 0 << 0x80000000u
                              << "ADC 0 V. Inputs changed: 3.7. Shown: 0.0196 V to 4.998 V.";
}

void TestTrendHistory::descriptionText()
{
    QFETCH(QString, separator);
    QFETCH(int, newest);
    QFETCH(uint, changed);
    QFETCH(QString, text);
    DescriptionFacts facts;
    if (newest >= 0)
        facts.newestAdc = std::uint8_t(newest);
    facts.shown = TrendSummary::of({ 0, 1, 0, 0 });
    facts.shown.add(TrendSummary::of({ 1, 255, 0, 0 }));
    facts.inputsChanged = changed;
    QCOMPARE(QString::fromStdString(describe(facts, separator.toStdString())), text);
}

void TestTrendHistory::valuesCsv()
{
    TrendHistory history;
    // 2023-11-14T22:13:20Z and 1.5 ms later.
    history.append({ 1'700'000'000'000'000, 255, 0x04030201, 0xFF000080 });
    history.append({ 1'700'000'000'001'500, 1, 0, 0 });
    history.append({ 1'700'000'000'900'000, 0, 0, 0 });
    std::string csv;
    QCOMPARE(appendValuesCsv(csv, history, 1'700'000'000'000'000, 1'700'000'000'002'000), 2u);
    QCOMPARE(QString::fromStdString(csv),
        QStringLiteral(
            "time,samples,adc,volts,adc_min,adc_max,in0,in1,in2,in3,out0,out1,out2,out3,gap\n"
            "2023-11-14T22:13:20.000000Z,1,255,4.998,255,255,1,2,3,4,128,0,0,255,0\n"
            "2023-11-14T22:13:20.001500Z,1,1,0.0196,1,1,0,0,0,0,0,0,0,0,0\n"));
    csv.clear();
    QCOMPARE(appendValuesCsv(csv, history, 0, 1), 0u);
    QCOMPARE(csv, std::string(valuesCsvHeader()) + "\n");
}

void TestTrendHistory::valuesCsvInBlocksWhenLong()
{
    TrendHistory history;
    for (int i = 0; i < 1000; ++i)
        history.append({ 1'000'000 + i, std::uint8_t(i % 200), 0, 0 });
    std::string csv;
    // 1,000 samples in rows of at most 100: blocks of 16 samples.
    const std::uint64_t rows = appendValuesCsv(csv, history, 0, 2'000'000, 100);
    QCOMPARE(rows, 63u);
    const QStringList lines = QString::fromStdString(csv).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 64);
    QCOMPARE(
        lines[1], QStringLiteral("1970-01-01T00:00:01.000000Z,16,15,0.294,0,15,0,0,0,0,0,0,0,0,0"));
    QVERIFY(lines.last().startsWith(QStringLiteral("1970-01-01T00:00:01.000992Z,8,")));
}

QTEST_APPLESS_MAIN(TestTrendHistory)
#include "test_trend_history.moc"
