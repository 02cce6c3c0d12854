#pragma once
// Tells a screen reader short texts the way a status is told: politely and
// coalesced. It is a notification of no size in the window; to announce, it
// takes the text as its accessible name and says that it shows, which a
// screen reader speaks. An announcement waits a moment (longer while a
// modal box is open, just after the focus moved, or while none of the
// program's windows is the active one), so that it follows what the
// operator's own action made the reader say (a window's title first);
// texts that come meanwhile are gathered, the newest of each source, into
// one.
// With no assistive tool listening it does nothing at all.

#include "accessible_role.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <utility>
#include <vector>

namespace zuvezuz {

class Announcer final : public QWidget, public AccessibleRole {
    Q_OBJECT
public:
    explicit Announcer(QWidget* parent = nullptr);

    // A notification to assistive tools.
    [[nodiscard]] QAccessible::Role accessibleRole() const final
    {
        return QAccessible::Notification;
    }

    // How long an announcement waits for more, and how long after the focus
    // moved it keeps quiet (the reader is saying where the focus went).
    static constexpr std::chrono::milliseconds kSettle { 400 };
    static constexpr std::chrono::milliseconds kAfterFocusMoved { 1000 };

    // Announces `text` for `source` (a component, a topic): it replaces a
    // text of the same source that still waits.
    void announce(const QString& source, const QString& text);
    // Says `text` at once, before what the operator's action is about to
    // make the reader say (a menu's heading before its first item); what
    // waits keeps waiting.
    void announceNow(const QString& text);
    // Takes back what `source` has waiting (it no longer holds).
    void withdraw(const QString& source);

    // What was announced last (its accessible name); empty before any.
    [[nodiscard]] QString lastAnnouncement() const { return accessibleName(); }
    [[nodiscard]] bool waiting() const { return !m_waiting.empty(); }

protected:
    void timerEvent(QTimerEvent* e) final;

private:
    void announceWaiting();
    void say(const QString& text);

    // Source and text, in the order the sources first came.
    std::vector<std::pair<QString, QString>> m_waiting;
    QBasicTimer m_timer;
    QElapsedTimer m_sinceFocusMoved;
};

// The announcer of the window `widget` lies in: the one in the window's
// status bar (a reader says its news without the word "notification"),
// else one of the window's own; made there when the window has none.
[[nodiscard]] Announcer& windowAnnouncer(QWidget* widget);

// Joins texts into one announcement: ". " between them, none doubled.
[[nodiscard]] QString joinAnnouncements(const std::vector<QString>& texts);

} // namespace zuvezuz
