#include "trends/view/trends_window.h"

#include "accessible_factory.h"
#include "announcer.h"
#include "decimal_separator.h"
#include "memo_save.h"
#include "number_text.h"
#include "trends/core/trend_texts.h"
#include "trends/view/vector_image.h"
#include "utc_stamp.h"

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
#include <QShortcut>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTrends, "zuvezuz.trends", QtWarningMsg)

namespace zuvezuz {

namespace {

    // The description is read by assistive tools, and its news is spoken
    // while the chart has the focus: once a second is as often as anyone
    // can follow it.
    constexpr int kDescribeIntervalMs = 1000;
    // While the chart has the focus its news is told, short, at most this
    // often: said in about two seconds, it never queues behind the last.
    constexpr qint64 kNewsIntervalMs = 2500;
    // About what a reader says in a second of the description at its usual
    // rate (each input's name is a number): the chart's first news waits
    // until the whole description read on the focus's arrival is likely said.
    constexpr qsizetype kReadCharactersPerSecond = 7;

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

    // Milliseconds: the receive times of the board's datagrams are no
    // finer than the network's jitter.
    QString localTimeText(std::int64_t timeUs)
    {
        const std::int64_t ms = timeUs >= 0 ? timeUs / 1000 : -((-timeUs + 999) / 1000);
        return QDateTime::fromMSecsSinceEpoch(ms).toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }

    // A plain row of widgets that assistive tools know as a status bar.
    class StatusLine final : public QWidget, public AccessibleRole {
    public:
        explicit StatusLine(QWidget* parent) : QWidget(parent) { }
        [[nodiscard]] QAccessible::Role accessibleRole() const final
        {
            return QAccessible::StatusBar;
        }
    };

    // The chart's news for a reader who heard `before`: the newest volts
    // ("ADC 3.1 V"), the description's first sentence, when they changed.
    // The rest (the inputs that changed, the extremes) moves with the range
    // shown at every datagram; a reader asks for it with the description.
    QString newsOf(const QString& text, const QString& before)
    {
        const QString volts = text.section(QStringLiteral(". "), 0, 0);
        return volts == before.section(QStringLiteral(". "), 0, 0) ? QString() : volts;
    }

    QString durationText(std::int64_t us)
    {
        const QString sign = us < 0 ? QStringLiteral("-") : QStringLiteral("+");
        const std::int64_t ms = ((us < 0 ? -us : us) + 500) / 1000;
        return sign
            + QStringLiteral("%1.%2 s").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    }

    // "10 s", "1 min", "2.5 h": the span of a stretch in its largest unit.
    QString spanText(std::int64_t us)
    {
        struct Unit {
            double us;
            const char* name;
        };
        constexpr Unit kUnits[] { { 86400e6, "d" }, { 3600e6, "h" }, { 60e6, "min" },
            { 1e6, "s" }, { 1e3, "ms" } };
        for (const Unit& unit : kUnits)
            if (double(us) >= unit.us || unit.us == 1e3)
                return QStringLiteral("%1 %2")
                    .arg(QString::number(double(us) / unit.us, 'g', 3), QLatin1String(unit.name));
        return {};
    }

    QString utcText(std::int64_t timeUs)
    {
        return QDateTime::fromMSecsSinceEpoch(timeUs / 1000, Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

} // namespace

TrendsWindow::TrendsWindow(const trends::TrendBoards& boards, Dialogs& dialogs, QSettings* settings)
    : QWidget(nullptr), m_boards(boards), m_dialogs(dialogs), m_settings(settings)
{
    // A window (frame) named "Trends" to assistive tools (accessibleRole()).
    installAccessibleFactory();
    setWindowTitle(tr("Trends"));
    setObjectName(QStringLiteral("Trends"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildControls();
    bindKeys();
    for (std::uint32_t address : m_boards.addresses())
        sampleRecorded(address, true);
    restoreGeometryFromSettings();
    m_newsClock.start();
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

    // Not a button group: Qt would keep one span the only Tab stop, the one
    // that last had the focus, not the one chosen. One span is checked all
    // the same, by showViewState().
    for (const SpanChoice& span : kSpans) {
        auto* button = new QPushButton(QString::fromLatin1(span.text), this);
        button->setCheckable(true);
        button->setAccessibleName(tr("Show %1").arg(QString::fromLatin1(span.text)));
        button->setProperty("spanUs", QVariant::fromValue(qint64(span.spanUs)));
        m_spans.append(button);
        controls->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, spanUs = span.spanUs] {
            m_chart->setSpan(spanUs);
            m_chart->follow();
            // A click on the span chosen already changes no view: its check
            // comes back here.
            showViewState();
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
    // The line under the chart is the window's status line, and its
    // announcer lies in it: a reader says the news without "notification".
    auto* statusLine = new StatusLine(this);
    m_readout = new QLabel(statusLine);
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_readout->setAccessibleName(tr("Cursor"));
    m_notice = new QLabel(statusLine);
    m_notice->setObjectName(QStringLiteral("trendsNotice"));
    m_announcer = new Announcer(statusLine);
    auto* bottom = new QHBoxLayout(statusLine);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(m_readout, 1);
    bottom->addWidget(m_notice);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_chart, 1);
    layout->addWidget(statusLine);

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
        showViewState();
    });
    connect(m_chart, &TrendsChart::cursorChanged, this, &TrendsWindow::updateReadout);
    connect(m_chart, &TrendsChart::viewChanged, this, &TrendsWindow::updateReadout);
    orderTabStops();
}

// The chart's keys work wherever the focus is in this window: after a click
// on a button they still zoom and pan (and the arrows no longer move the
// focus between the span buttons; Tab does).
void TrendsWindow::bindKeys()
{
    struct KeyBinding {
        int key;
        QList<QKeySequence> sequences;
    };
    const KeyBinding bindings[] {
        { Qt::Key_Plus,
            { QKeySequence(Qt::Key_Plus), QKeySequence(Qt::SHIFT | Qt::Key_Plus),
                QKeySequence(Qt::KeypadModifier | Qt::Key_Plus), QKeySequence(Qt::Key_Equal) } },
        { Qt::Key_Minus,
            { QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus) } },
        { Qt::Key_Left, { QKeySequence(Qt::Key_Left) } },
        { Qt::Key_Right, { QKeySequence(Qt::Key_Right) } },
        { Qt::Key_Escape, { QKeySequence(Qt::Key_Escape) } },
    };
    for (const KeyBinding& binding : bindings) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(binding.sequences);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_chart,
            [this, key = binding.key] { m_chart->applyKey(key); });
    }
    // Ctrl+W closes the window from the keyboard, with or without a window manager.
    auto* closeKey = new QShortcut(this);
    closeKey->setKeys({ QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(QKeySequence::Close) });
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

QAbstractButton* TrendsWindow::spanButton(std::int64_t spanUs) const
{
    for (QAbstractButton* button : m_spans)
        if (button->property("spanUs").toLongLong() == spanUs)
            return button;
    return nullptr;
}

void TrendsWindow::showViewState()
{
    const bool following = m_chart->timeline().following();
    // The span's button while following with it; none while paused.
    for (QAbstractButton* span : std::as_const(m_spans))
        span->setChecked(
            following && span->property("spanUs").toLongLong() == m_chart->timeline().spanUs());
    const QSignalBlocker quiet(m_pause);
    m_pause->setChecked(!following);
    orderTabStops();
}

void TrendsWindow::orderTabStops()
{
    // Tab goes from the board choice to the span chosen, then the others.
    QList<QAbstractButton*> spans = m_spans;
    std::stable_partition(
        spans.begin(), spans.end(), [](const QAbstractButton* span) { return span->isChecked(); });
    QWidget* previous = m_boardChoice;
    for (QAbstractButton* span : std::as_const(spans)) {
        setTabOrder(previous, span);
        previous = span;
    }
    setTabOrder(previous, m_pause);
}

void TrendsWindow::tell(const QString& text)
{
    m_notice->setText(text);
    m_notice->setAccessibleName(text);
    m_announcer->announce(QStringLiteral("trends"), text);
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

std::string TrendsWindow::visibleValuesCsv(std::uint64_t* rows) const
{
    std::string csv;
    std::uint64_t written = 0;
    const trends::TimeRange range = m_chart->shownRange();
    if (const trends::TrendHistory* history = m_chart->history())
        written = trends::appendValuesCsv(csv, *history, range.fromUs, range.toUs);
    else
        csv = std::string(trends::valuesCsvHeader()) + '\n';
    if (rows)
        *rows = written;
    return csv;
}

void TrendsWindow::copyValues()
{
    std::uint64_t rows = 0;
    QGuiApplication::clipboard()->setText(QString::fromStdString(visibleValuesCsv(&rows)));
    if (rows == 0)
        tell(tr("Copied the CSV header only: no datagram in the range shown"));
    else if (rows == 1)
        tell(tr("Copied 1 row of values as CSV"));
    else
        tell(tr("Copied %1 rows of values as CSV").arg(rows));
}

QString TrendsWindow::imageTitle() const
{
    const trends::TimeRange range = m_chart->shownRange();
    const QString board = m_chart->board()
        ? tr("Board %1").arg(addressText(m_chart->board()))
        : tr("No board");
    return tr("%1, %2 to %3 UTC (%4)")
        .arg(board, utcText(range.fromUs), utcText(range.toUs), spanText(range.spanUs()));
}

QString TrendsWindow::suggestedImageName() const
{
    const QString board = m_chart->board() ? addressText(m_chart->board()) : QStringLiteral("none");
    const QString stamp = QString::fromStdString(compactUtcStamp(m_chart->shownRange().toUs));
    return QStringLiteral("zuvezuz-trends-%1-%2.png").arg(board, stamp);
}

bool TrendsWindow::saveImage()
{
    const QString suggested = QDir(lastSaveFolder()).filePath(suggestedImageName());
    const QString path
        = m_dialogs.saveFileNameOfType(tr("Save image"), suggested, imageFileTypes());
    if (path.isEmpty())
        return false;
    if (saveImageTo(path)) {
        rememberSaveFolder(path);
        tell(tr("Saved %1").arg(QDir::toNativeSeparators(path)));
        return true;
    }
    m_dialogs.showMessage(tr("Cannot save %1").arg(QDir::toNativeSeparators(path)));
    return false;
}

namespace {

    // The title line over the chart, then the chart in what is left.
    void paintImage(QPainter& painter, QSize size, const QString& title, const TrendsChart& chart)
    {
        const QFontMetrics metrics(chart.font());
        const int titleHeight = metrics.height() + 6;
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        painter.setFont(chart.font());
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(QRect(TrendLayout::kLabelWidth, 0,
                             size.width() - TrendLayout::kLabelWidth, titleHeight),
            Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(title, Qt::ElideRight, size.width() - TrendLayout::kLabelWidth));
        painter.translate(0, titleHeight);
        chart.render(painter, QSize(size.width(), size.height() - titleHeight));
    }

} // namespace

bool TrendsWindow::saveImageTo(const QString& path)
{
    const QSize size = m_chart->size();
    const QString title = imageTitle();
    if (isVectorImagePath(path))
        return writeVectorImage(path, size, title,
            [&](QPainter& painter) { paintImage(painter, size, title, *m_chart); });
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    paintImage(painter, size, title, *m_chart);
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
    m_chart->setLiveDescription(text);
    // A reader that comes to the chart hears the whole description; while it
    // stays there, the newest volts when they change (a description change
    // Qt would send is one that screen readers fail to process).
    if (!m_chart->hasFocus() || !isVisible()) {
        m_toldDescription = text;
        m_newsAfterMs = -1;
        return;
    }
    const qint64 now = m_newsClock.elapsed();
    if (m_newsAfterMs < 0)
        m_newsAfterMs = now + m_toldDescription.size() * 1000 / kReadCharactersPerSecond;
    if (now < m_newsAfterMs)
        return;
    const QString news = newsOf(text, m_toldDescription);
    if (news.isEmpty())
        return;
    m_toldDescription = text;
    m_newsAfterMs = now + kNewsIntervalMs;
    m_announcer->announce(QStringLiteral("trends chart"), news);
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
    } else if (cursor->silent) {
        // The chart draws nothing here: neither does the line.
        text += tr(": no data, nothing heard since %1").arg(localTimeText(cursor->values.lastUs));
    } else {
        const int count = cursor->values.adcLast;
        text += tr(": ADC %1 = %2 V, inputs %3, outputs %4")
                    .arg(count)
                    .arg(QString::fromStdString(voltsText(count, decimalSeparator().toStdString())))
                    .arg(bytesText(cursor->values.inputs.last),
                        bytesText(cursor->values.outputs.last));
    }
    if (cursor->row) {
        // 64 rows are too thin to name each one beside the chart.
        const trends::BitSpan& bits
            = cursor->row->outputs ? cursor->values.outputs : cursor->values.inputs;
        text += (cursor->row->outputs ? tr("; row Out %1") : tr("; row In %1"))
                    .arg(QString::fromStdString(trends::bitName(cursor->row->bit)));
        if (!cursor->values.empty() && !cursor->silent)
            text += QStringLiteral(" = %1").arg((bits.last >> cursor->row->bit) & 1);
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

void TrendsWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    m_describeTimer.start(kDescribeIntervalMs, this);
    describeNow();
}

void TrendsWindow::hideEvent(QHideEvent* e)
{
    saveGeometryToSettings();
    // A closed window tells nothing more.
    m_describeTimer.stop();
    m_announcer->withdraw(QStringLiteral("trends chart"));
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
