#pragma once
// The trends of the run: records every decoded status datagram the board
// link hands the window into one history per sender, from the start whether
// or not the "Trends" window is open, and opens that window on demand.

#include "board_status.h"
#include "dialogs.h"
#include "trends/core/trend_boards.h"

#include <QObject>
#include <QPointer>
#include <QSettings>

#include <memory>

namespace zuvezuz {

class BoardLink;
class TrendsWindow;

class TrendsController final : public QObject {
    Q_OBJECT
public:
    TrendsController(BoardLink& link, Dialogs& dialogs, QObject* parent = nullptr);
    ~TrendsController() override;

    // Shows the window (made at the first call), raised and active.
    void open();
    // Closes the window if it is open; its size and place are kept.
    void close();
    // Where the window keeps its size and place (the main window's
    // settings); null keeps nothing. Takes effect when the window is made.
    void keepGeometryIn(QSettings* settings) { m_settings = settings; }
    // Null until the first open().
    [[nodiscard]] TrendsWindow* window() const { return m_window.get(); }
    [[nodiscard]] const trends::TrendBoards& boards() const { return m_boards; }

    // One decoded status datagram (an over-long one carries no values).
    void record(const BoardStatus& status);

private:
    Dialogs& m_dialogs;
    QPointer<QSettings> m_settings;
    trends::TrendBoards m_boards;
    std::unique_ptr<TrendsWindow> m_window;
};

} // namespace zuvezuz
