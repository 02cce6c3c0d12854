// The requests as the session's end (logging off, shutting down, an
// installer that must replace the program): WM_ENDSESSION, which every
// top-level window gets, seen by a native event filter. The system may end
// the process as soon as that message has been handled, so the request runs
// there and then, not at the loop's next turn: whatever must reach the disk
// is written before the message returns.
#include "termination_requests.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <windows.h>

#include <memory>

namespace zuvezuz {

namespace {

    // Sees WM_ENDSESSION once for each top-level window: acts on the first.
    class SessionEndFilter final : public QAbstractNativeEventFilter {
    public:
        void listen(QObject& context, std::function<void()> onRequest)
        {
            m_context = &context;
            m_onRequest = std::move(onRequest);
        }

        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) final
        {
            if (type != "windows_generic_MSG")
                return false;
            const MSG* msg = static_cast<const MSG*>(message);
            // wParam FALSE: the end was called off after all; nothing to do.
            if (msg->message != WM_ENDSESSION || msg->wParam == FALSE || !m_onRequest || !m_context)
                return false;
            const std::function<void()> act = std::move(m_onRequest);
            m_onRequest = nullptr;
            act();
            // Qt's own handling follows (aboutToQuit, the end of the loop).
            return false;
        }

    private:
        QPointer<QObject> m_context;
        std::function<void()> m_onRequest;
    };

    std::unique_ptr<SessionEndFilter>& sessionEndFilter()
    {
        static std::unique_ptr<SessionEndFilter> filter;
        return filter;
    }

} // namespace

// A session ends only for a program with windows: nothing can come before
// the window's owner listens, so the filter is only made here.
void catchTerminationRequests()
{
    if (!sessionEndFilter())
        sessionEndFilter() = std::make_unique<SessionEndFilter>();
}

void onTerminationRequest(QObject& context, std::function<void()> onRequest)
{
    SessionEndFilter* filter = sessionEndFilter().get();
    if (!filter || !QCoreApplication::instance())
        return;
    filter->listen(context, std::move(onRequest));
    QCoreApplication::instance()->installNativeEventFilter(filter);
}

} // namespace zuvezuz
