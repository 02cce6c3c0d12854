#include "trends/view/trends_window.h"

#include "decimal_separator.h"
#include "number_text.h"
#include "trends/core/trend_texts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSvgGenerator>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTrends, "zuvezuz.trends", QtWarningMsg)

namespace zuvezuz {

namespace {

    // The description is read by assistive tools: a few times a second is
    // as often as anyone can follow it.
    constexpr int kDescribeIntervalMs = 500;

    struct SpanChoice {
        const char* text;
        std::int64_t spanUs;
    };
    constexpr SpanChoice kSpans[] {
        { "10 s", 10LL * 1000 * 1000 },
        { "1 min", 60LL * 1000 * 1000 },
        { "10 min", 600LL * 1000 * 1000 },
        { "1 h", 3600LL * 1000 * 1000 },
        { "All", trends::TrendTimeline::kEverything },
    };

    QString addressText(std::uint32_t address)
    {
        return QStringLiteral("%1.%2.%3.%4")
            .arg(address >> 24)
            .arg((address >> 16) & 0xFF)
            .arg((address >> 8) & 0xFF)
            .arg(address & 0xFF);
    }

    QString bytesText(std::uint32_t bits)
    {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(bits & 0xFF)
            .arg((bits >> 8) & 0xFF)
            .arg((bits >> 16) & 0xFF)
            .arg(bits >> 24);
    }

    QString localTimeText(std::int64_t timeUs)
    {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(timeUs / 1000);
        const int micros = int(((timeUs % 1000000) + 1000000) % 1000000);
        return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."))
            + QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
    }

    // Qt gives a window its role only for the classes it knows as windows
    // (a main window, a dialog); a plain top-level widget would reach a
    // screen reader as a filler, not announced as a window.
    QAccessibleInterface* trendsWindowFactory(const QString& className, QObject* object)
    {
        if (className == QLatin1String("zuvezuz::TrendsWindow"))
            if (auto* window = qobject_cast<TrendsWindow*>(object))
                return new QAccessibleWidget(window, QAccessible::Window);
        return nullptr;
    }

    void installTrendsWindowAccessibility()
    {
        static const bool installed = [] {
            QAccessible::installFactory(trendsWindowFactory);
            return true;
        }();
        (void)installed;
    }

    QString durationText(std::int64_t us)
    {
        const QString sign = us < 0 ? QStringLiteral("-") : QStringLiteral("+");
        const std::int64_t magnitude = us < 0 ? -us : us;
        return sign
            + QStringLiteral("%1.%2 s")
                  .arg(magnitude / 1000000)
                  .arg(magnitude % 1000000, 6, 10, QLatin1Char('0'));
    }

} // namespace

TrendsWindow::TrendsWindow(const trends::TrendBoards& boards, Dialogs& dialogs, QSettings* settings)
    : QWidget(nullptr), m_boards(boards), m_dialogs(dialogs), m_settings(settings)
{
    installTrendsWindowAccessibility();
    setWindowTitle(tr("Trends"));
    setObjectName(QStringLiteral("Trends"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildControls();
    for (std::uint32_t address : m_boards.addresses())
        sampleRecorded(address, true);
    restoreGeometryFromSettings();
    m_describeTimer.start(kDescribeIntervalMs, this);
    describeNow();
    updateReadout();
}

TrendsWindow::~TrendsWindow()
{
    if (isVisible())
        saveGeometryToSettings();
}

void TrendsWindow::buildControls()
{
    auto* controls = new QHBoxLayout;
    auto* boardLabel = new QLabel(tr("&Board:"), this);
    m_boardChoice = new QComboBox(this);
    m_boardChoice->setMinimumContentsLength(15);
    m_boardChoice->setAccessibleName(tr("Board"));
    boardLabel->setBuddy(m_boardChoice);
    controls->addWidget(boardLabel);
    controls->addWidget(m_boardChoice);
    controls->addSpacing(12);

    m_spans = new QButtonGroup(this);
    for (const SpanChoice& span : kSpans) {
        auto* button = new QPushButton(QString::fromLatin1(span.text), this);
        button->setCheckable(true);
        button->setAccessibleName(tr("Show %1").arg(QString::fromLatin1(span.text)));
        m_spans->addButton(button);
        controls->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, spanUs = span.spanUs] {
            m_chart->setSpan(spanUs);
            m_chart->follow();
        });
        if (span.spanUs == trends::TrendTimeline::kDefaultSpanUs)
            button->setChecked(true);
    }
    m_pause = new QPushButton(tr("&Pause"), this);
    m_pause->setCheckable(true);
    m_pause->setToolTip(tr("Stop following the newest datagram"));
    controls->addWidget(m_pause);
    controls->addSpacing(12);
    m_outputs = new QCheckBox(tr("&Outputs"), this);
    m_outputs->setToolTip(tr("Also draw the 32 outputs the board reports"));
    controls->addWidget(m_outputs);
    controls->addStretch(1);
    auto* copy = new QPushButton(tr("&Copy values"), this);
    copy->setToolTip(tr("The values of the range shown, as CSV"));
    auto* save = new QPushButton(tr("&Save image\u2026"), this);
    controls->addWidget(copy);
    controls->addWidget(save);

    m_chart = new TrendsChart(m_boards, this);
    m_readout = new QLabel(this);
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_readout->setAccessibleName(tr("Cursor"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_readout);

    connect(m_boardChoice, &QComboBox::activated, this, [this](int index) {
        m_boardChosen = true;
        chooseBoard(index);
    });
    connect(m_pause, &QPushButton::toggled, this, [this](bool paused) {
        if (paused != !m_chart->timeline().following())
            paused ? m_chart->pause() : m_chart->follow();
    });
    connect(m_outputs, &QCheckBox::toggled, m_chart, &TrendsChart::setOutputsShown);
    connect(copy, &QPushButton::clicked, this, &TrendsWindow::copyValues);
    connect(save, &QPushButton::clicked, this, [this] { saveImage(); });
    connect(m_chart, &TrendsChart::viewChanged, this, [this] {
        m_describeDue = true;
        // Zoom and pan pause; the button says so.
        const QSignalBlocker quiet(m_pause);
        m_pause->setChecked(!m_chart->timeline().following());
    });
    connect(m_chart, &TrendsChart::cursorChanged, this, &TrendsWindow::updateReadout);
    connect(m_chart, &TrendsChart::viewChanged, this, &TrendsWindow::updateReadout);
}

void TrendsWindow::sampleRecorded(std::uint32_t address, bool isNew)
{
    if (isNew) {
        // The list follows the boards kept: a forgotten one leaves it.
        const std::vector<std::uint32_t> kept = m_boards.addresses();
        for (int i = m_boardChoice->count() - 1; i >= 0; --i)
            if (std::find(kept.begin(), kept.end(), m_boardChoice->itemData(i).toUInt())
                == kept.end())
                m_boardChoice->removeItem(i);
        m_boardChoice->addItem(addressText(address), QVariant::fromValue(address));
        // Until the user picks one, the newest sender is drawn.
        if (!m_boardChosen || !m_boards.history(m_chart->board())) {
            m_boardChoice->setCurrentIndex(m_boardChoice->count() - 1);
            chooseBoard(m_boardChoice->count() - 1);
        }
    }
    if (address == m_chart->board())
        m_chart->samplesArrived();
}

void TrendsWindow::chooseBoard(int index)
{
    if (index < 0)
        return;
    m_chart->setBoard(m_boardChoice->itemData(index).toUInt());
}

std::string TrendsWindow::visibleValuesCsv() const
{
    std::string csv;
    const trends::TimeRange range = m_chart->shownRange();
    if (const trends::TrendHistory* history = m_chart->history())
        trends::appendValuesCsv(csv, *history, range.fromUs, range.toUs);
    else
        csv = std::string(trends::valuesCsvHeader()) + '\n';
    return csv;
}

void TrendsWindow::copyValues()
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(visibleValuesCsv()));
}

bool TrendsWindow::saveImage()
{
    const QString suggested = QDir::home().filePath(QStringLiteral("trends.png"));
    const QString path = m_dialogs.saveFileName(tr("Save image"), suggested);
    if (path.isEmpty())
        return false;
    if (saveImageTo(path))
        return true;
    m_dialogs.showMessage(tr("Cannot save %1").arg(QDir::toNativeSeparators(path)));
    return false;
}

bool TrendsWindow::saveImageTo(const QString& path)
{
    const QSize size = m_chart->size();
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        m_chart->render(painter, size);
        return painter.end() && QFileInfo(path).size() > 0;
    }
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    m_chart->render(painter, size);
    painter.end();
    const bool saved = image.save(path, "PNG");
    if (!saved)
        qCWarning(lcTrends) << "cannot write the image" << path;
    return saved;
}

void TrendsWindow::describeNow()
{
    m_describeDue = false;
    trends::DescriptionFacts facts;
    if (const trends::TrendHistory* history = m_chart->history(); history && !history->empty()) {
        const trends::TimeRange range = m_chart->shownRange();
        facts.newestAdc = history->newest()->adc;
        facts.shown = history->summarise(range.fromUs, range.toUs);
        facts.inputsChanged = facts.shown.inputs.changed;
        const trends::TrendSummary before = history->before(range.fromUs);
        if (!before.empty() && !facts.shown.empty())
            facts.inputsChanged |= before.inputs.last ^ facts.shown.inputs.first;
    }
    const QString text
        = QString::fromStdString(trends::describe(facts, decimalSeparator().toStdString()));
    if (text != m_chart->accessibleDescription())
        m_chart->setAccessibleDescription(text);
}

void TrendsWindow::updateReadout()
{
    const std::optional<TrendCursor> cursor = m_chart->cursor();
    if (!cursor) {
        m_readout->setText(tr("Point at the chart for the values; click to set a marker."));
        return;
    }
    QString text = localTimeText(cursor->timeUs);
    if (cursor->values.empty()) {
        text += tr(": no datagram before this time");
    } else {
        const int count = cursor->values.adcLast;
        text += tr(": ADC %1 = %2 V, inputs %3, outputs %4")
                    .arg(count)
                    .arg(QString::fromStdString(voltsText(count, decimalSeparator().toStdString())))
                    .arg(bytesText(cursor->values.inputs.last),
                        bytesText(cursor->values.outputs.last));
    }
    if (cursor->markerUs)
        text += tr("; from the marker %1").arg(durationText(cursor->timeUs - *cursor->markerUs));
    m_readout->setText(text);
}

void TrendsWindow::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_describeTimer.timerId())
        return QWidget::timerEvent(e);
    if (m_describeDue)
        describeNow();
}

void TrendsWindow::hideEvent(QHideEvent* e)
{
    saveGeometryToSettings();
    QWidget::hideEvent(e);
}

void TrendsWindow::saveGeometryToSettings() const
{
    if (!m_settings)
        return;
    m_settings->beginGroup(QLatin1String(kSettingsGroup));
    m_settings->setValue(QLatin1String(kGeometryKey), saveGeometry());
    m_settings->endGroup();
}

void TrendsWindow::restoreGeometryFromSettings()
{
    QByteArray geometry;
    if (m_settings) {
        m_settings->beginGroup(QLatin1String(kSettingsGroup));
        geometry = m_settings->value(QLatin1String(kGeometryKey)).toByteArray();
        m_settings->endGroup();
    }
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        resize(1000, 720);
}

} // namespace zuvezuz
