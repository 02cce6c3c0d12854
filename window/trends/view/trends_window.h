#pragma once
// The "Trends" window: the chart of one board's history with the choice of
// board, the spans, follow and pause, the outputs strip, "Copy values" and
// "Save image…", and a line with the cursor's time and values. A window of
// its own (no parent): the main window and its components stay as they are.
// Its size and place are kept in the settings (group "trends").

#include "accessible_role.h"
#include "dialogs.h"
#include "trends/core/trend_boards.h"
#include "trends/view/trends_chart.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include <cstdint>
#include <string>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// Traces of the trends (zuvezuz.trends; warnings on by default).
Q_DECLARE_LOGGING_CATEGORY(lcTrends)

namespace zuvezuz {

class Announcer;

class TrendsWindow final : public QWidget, public AccessibleRole {
    Q_OBJECT
public:
    // Its size and place are read from and kept in `settings`; without
    // settings (a --defaults start, the tests) nothing is read or kept.
    TrendsWindow(
        const trends::TrendBoards& boards, Dialogs& dialogs, QSettings* settings = nullptr);
    ~TrendsWindow() override;

    // A window (frame) to assistive tools, as the main window is.
    [[nodiscard]] QAccessible::Role accessibleRole() const final { return QAccessible::Window; }

    // A datagram of `address` was recorded; `isNew` when first heard.
    void sampleRecorded(std::uint32_t address, bool isNew);

    [[nodiscard]] TrendsChart* chart() const { return m_chart; }
    [[nodiscard]] QComboBox* boardChoice() const { return m_boardChoice; }
    [[nodiscard]] QPushButton* pauseButton() const { return m_pause; }
    [[nodiscard]] QCheckBox* outputsChoice() const { return m_outputs; }
    // The line under the chart: the cursor's time and values.
    [[nodiscard]] QLabel* readout() const { return m_readout; }
    // Beside it: what "Copy values" copied, or where "Save image…" wrote.
    [[nodiscard]] QLabel* notice() const { return m_notice; }
    [[nodiscard]] QAbstractButton* spanButton(std::int64_t spanUs) const;

    // The visible range as CSV, as "Copy values" puts it on the clipboard;
    // `rows` gets the count of rows under the header.
    [[nodiscard]] std::string visibleValuesCsv(std::uint64_t* rows = nullptr) const;
    void copyValues();
    // Asks for a file (PNG or SVG, named after the board and the time) and
    // writes the chart to it: SVG for a name ending in .svg, PNG otherwise.
    // True when written.
    bool saveImage();
    bool saveImageTo(const QString& path);
    // The picture's title line: the board, the stretch shown and its span, in UTC.
    [[nodiscard]] QString imageTitle() const;
    // "zuvezuz-trends-10.208.4.20-20261217T085100Z.png": the board and the
    // end of the stretch shown (UTC).
    [[nodiscard]] QString suggestedImageName() const;
    // Brings the chart's accessible description up to date now; with the
    // focus on the chart, its news is also told (the newest volts).
    void describeNow();
    // The settings' group and key of the window's size and place.
    static constexpr char kSettingsGroup[] = "trends";
    static constexpr char kGeometryKey[] = "geometry";

protected:
    void timerEvent(QTimerEvent* e) final;
    void showEvent(QShowEvent* e) final;
    void hideEvent(QHideEvent* e) final;

private:
    void buildControls();
    void bindKeys();
    void chooseBoard(int index);
    void updateReadout();
    // One state on the buttons: the span's while following, Pause's else.
    void showViewState();
    // Tab goes from the board choice to the span chosen, then the others.
    void orderTabStops();
    void tell(const QString& text);
    void saveGeometryToSettings() const;
    void restoreGeometryFromSettings();

    const trends::TrendBoards& m_boards;
    Dialogs& m_dialogs;
    // The main window's settings; it may go first at the end of the run.
    QPointer<QSettings> m_settings;
    TrendsChart* m_chart = nullptr;
    QComboBox* m_boardChoice = nullptr;
    QList<QAbstractButton*> m_spans;
    QPushButton* m_pause = nullptr;
    QCheckBox* m_outputs = nullptr;
    QLabel* m_readout = nullptr;
    QLabel* m_notice = nullptr;
    Announcer* m_announcer = nullptr;
    // The user chose a board: the newest sender no longer takes the chart.
    bool m_boardChosen = false;
    // The description is brought up to date at most this often, while the
    // window is shown.
    QBasicTimer m_describeTimer;
    bool m_describeDue = false;
    // The description as a reader with the focus on the chart last heard it,
    // and when its next news may be told (-1: the chart has no focus).
    QString m_toldDescription;
    QElapsedTimer m_newsClock;
    qint64 m_newsAfterMs = -1;
};

} // namespace zuvezuz
