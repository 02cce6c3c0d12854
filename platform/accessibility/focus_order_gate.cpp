/*
 * Stands between Qt's accessibility updates and whatever handled them before, and reorders them
 * around a focus change. An application-wide event filter notes the widgets that lose or take the
 * focus; from then on the update handler queues copies of their text events and does not pass them
 * on. The accessible focus event or a zero-delay timer empties the queue, whichever comes first.
 * Both hooks work on one process-wide object, because an update handler is a plain function with
 * no context argument.
 */
#include "focus_order_gate.h"

#include "assistive_tools.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace zuvezuz {

namespace {

    bool isTextEvent(QAccessible::Event type)
    {
        switch (type) {
        case QAccessible::TextSelectionChanged:
        case QAccessible::TextCaretMoved:
        case QAccessible::TextInserted:
        case QAccessible::TextRemoved:
        case QAccessible::TextUpdated:
        case QAccessible::TextAttributeChanged:
        case QAccessible::TextColumnChanged:
            return true;
        default:
            return false;
        }
    }

    // An event kept for later: Qt's events live on the sender's stack, so
    // the kept one is a copy of the same class with the same values.
    std::unique_ptr<QAccessibleEvent> copyOf(QAccessibleEvent* event)
    {
        QObject* object = event->object();
        switch (event->type()) {
        case QAccessible::TextSelectionChanged: {
            const auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
            auto copy = std::make_unique<QAccessibleTextSelectionEvent>(
                object, e->selectionStart(), e->selectionEnd());
            // The constructor puts the cursor at the selection's end. A selection made backwards,
            // say 2 to 7 with the caret at 2, needs its real caret set again.
            copy->setCursorPosition(e->cursorPosition());
            return copy;
        }
        case QAccessible::TextCaretMoved:
            return std::make_unique<QAccessibleTextCursorEvent>(
                object, static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
        case QAccessible::TextInserted: {
            const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            return std::make_unique<QAccessibleTextInsertEvent>(
                object, e->changePosition(), e->textInserted());
        }
        case QAccessible::TextRemoved: {
            const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            return std::make_unique<QAccessibleTextRemoveEvent>(
                object, e->changePosition(), e->textRemoved());
        }
        case QAccessible::TextUpdated: {
            const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            return std::make_unique<QAccessibleTextUpdateEvent>(
                object, e->changePosition(), e->textRemoved(), e->textInserted());
        }
        // Of the types isTextEvent() accepts, TextAttributeChanged and TextColumnChanged land here
        // and are rebuilt from object and type alone.
        default:
            return std::make_unique<QAccessibleEvent>(object, event->type());
        }
    }

    class FocusOrderGate final : public QObject {
    public:
        static FocusOrderGate& instance()
        {
            static FocusOrderGate gate;
            return gate;
        }

        void install()
        {
            // A second installation would get filter() back as its own next handler and recurse
            // without end. Without an application nothing is marked as installed, so a later call
            // can still succeed.
            if (m_installed || !qApp)
                return;
            m_installed = true;
            m_next = QAccessible::installUpdateHandler(&FocusOrderGate::filter);
            qApp->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* e) final
        {
            // Seen before the widget itself handles the focus change.
            if ((e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
                && watched->isWidgetType()) {
                // Both widgets of a focus change collect here until release(), each listed once.
                if (!m_moving.contains(watched))
                    m_moving.append(watched);
                if (e->type() == QEvent::FocusOut)
                    m_leaving = watched;
                if (!m_releaseQueued) {
                    // Should no focus event follow (a menu's focus), the
                    // events go on at the next turn of the event loop.
                    m_releaseQueued = true;
                    QTimer::singleShot(0, this, [this] { release(); });
                }
            }
            // The filter only watches: the widget still gets its focus event.
            return false;
        }

    private:
        static void filter(QAccessibleEvent* event)
        {
            FocusOrderGate& gate = instance();
            // A field left behind drops its selection; a reader would say
            // "unselected" over the field the focus went to. Its selection
            // is asked afresh when the focus comes back.
            if (event->type() == QAccessible::TextSelectionChanged && gate.m_leaving
                && event->object() == gate.m_leaving) {
                const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
                // Equal ends mean the selection was cleared, and that event is dropped for good. A
                // selection that still covers text goes on to the test below and is held, as the
                // widget left behind is in m_moving too.
                if (selection->selectionStart() == selection->selectionEnd())
                    return;
            }
            if (isTextEvent(event->type()) && gate.m_moving.contains(event->object())) {
                gate.m_held.push_back({ event->object(), copyOf(event) });
                return;
            }
            // The focus event goes out before release(), which is what puts the field's name ahead
            // of its held selection and caret.
            gate.pass(event);
            if (event->type() == QAccessible::Focus)
                gate.release();
        }

        void release()
        {
            m_releaseQueued = false;
            // Cleared before anything is passed on, so that a text event raised while the queue
            // drains is not held again.
            m_moving.clear();
            m_leaving.clear();
            std::vector<Held> held;
            // The loop runs over a local list, since a handler called from pass() may cause new
            // events to be added to m_held.
            held.swap(m_held);
            for (const Held& each : held)
                if (each.object) // not gone meanwhile
                    pass(each.event.get());
        }

        void pass(QAccessibleEvent* event)
        {
            // With no earlier handler the event must not go back through
            // QAccessible::updateAccessibility(), which would call filter() again.
            if (m_next)
                m_next(event);
            else
                passPastUpdateHandlers(event);
        }

        bool m_installed = false;
        bool m_releaseQueued = false;
        QAccessible::UpdateHandler m_next = nullptr;
        struct Held {
            QPointer<QObject> object;
            std::unique_ptr<QAccessibleEvent> event;
        };
        QList<QPointer<QObject>> m_moving;
        QPointer<QObject> m_leaving;
        std::vector<Held> m_held;
    };

} // namespace

void installFocusOrderGate() { FocusOrderGate::instance().install(); }

} // namespace zuvezuz
