#pragma once
// Which board the window's displays show: a lasting field of the status bar
// names the sender whose status fills them and how long ago it was heard
// ("Board 127.0.0.1:8000, 0.3 s ago"; "Boards: 3 answering; …" when several
// do), and "Show only HOST:PORT" in the datagram log's menu keeps the
// displays on that sender while every datagram is still logged.

#include "board_status.h"
#include "boards_heard.h"

#include <QBasicTimer>
#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QStatusBar;

namespace zuvezuz {

class ShownBoard final : public QObject {
    Q_OBJECT
public:
    explicit ShownBoard(QStatusBar* bar);

    // A status datagram arrived; true when the displays show it.
    bool take(const BoardStatus& status);
    // "HOST:PORT" of the sender kept on, or empty (the newest is shown).
    [[nodiscard]] QString keptOn() const;
    // Keeps the displays on `sender` ("HOST:PORT"); empty shows the newest
    // again. False (nothing changed) for a text that names no sender.
    bool keepOn(const QString& sender);

    [[nodiscard]] QLabel* label() const { return m_label; }
    // "Show only HOST:PORT": checkable, for the datagram log's menu.
    [[nodiscard]] QAction* onlyAction() const { return m_only; }
    [[nodiscard]] const BoardsHeard& heard() const { return m_heard; }
    // Brings the field and the menu item up to date now.
    void refresh();

protected:
    void timerEvent(QTimerEvent* e) final;

private:
    BoardsHeard m_heard;
    QLabel* m_label;
    QAction* m_only;
    // The age is told in tenths of a second while under ten seconds, then
    // in whole seconds and more: the field follows at that pace.
    QBasicTimer m_tick;
    int m_tickMs = 0;
};

} // namespace zuvezuz
