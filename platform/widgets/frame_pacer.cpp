#include "frame_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>

namespace zuvezuz {

namespace {
    const QEvent::Type frameEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
    QPointer<FramePacer> pacer;
} // namespace

FrameClient::~FrameClient() { cancelFrame(); }

void FrameClient::requestFrame()
{
    if (!m_framePending)
        FramePacer::instance().request(this);
}

void FrameClient::cancelFrame()
{
    if (m_framePending)
        FramePacer::instance().cancel(this);
}

FramePacer::~FramePacer()
{
    // Views that outlive the application ask a new pacer, should one come.
    for (FrameClient* client : m_pending)
        if (client)
            client->m_framePending = false;
}

FramePacer& FramePacer::instance()
{
    if (!pacer) {
        pacer = new FramePacer;
        // Gone as the application begins to close, while its timers work.
        qAddPostRoutine([] { delete pacer.data(); });
    }
    return *pacer;
}

void FramePacer::request(FrameClient* client)
{
    client->m_framePending = true;
    m_pending.push_back(client);
    schedule();
}

void FramePacer::cancel(FrameClient* client)
{
    client->m_framePending = false;
    // A client may go away in the middle of a frame, from another's update.
    for (auto* list : { &m_pending, &m_serving })
        std::replace(list->begin(), list->end(), client, static_cast<FrameClient*>(nullptr));
}

void FramePacer::schedule()
{
    if (m_posted || m_timer.isActive())
        return;
    const qint64 since = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : qint64(intervalMs);
    if (since >= intervalMs) {
        m_posted = true;
        QCoreApplication::postEvent(this, new QEvent(frameEvent));
    } else {
        m_timer.start(int(intervalMs - since), Qt::PreciseTimer, this);
    }
}

void FramePacer::showFrame()
{
    m_posted = false;
    m_timer.stop();
    m_sinceFrame.start();
    ++m_frames;
    // Requests made while serving this frame wait for the next one.
    m_serving.swap(m_pending);
    for (std::size_t i = 0; i < m_serving.size(); ++i) {
        FrameClient* client = m_serving[i];
        if (!client)
            continue;
        client->m_framePending = false;
        client->showFrame();
    }
    m_serving.clear();
    if (!m_pending.empty())
        schedule();
}

bool FramePacer::event(QEvent* e)
{
    if (e->type() == frameEvent) {
        showFrame();
        return true;
    }
    return QObject::event(e);
}

void FramePacer::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_timer.timerId())
        showFrame();
    else
        QObject::timerEvent(e);
}

} // namespace zuvezuz
