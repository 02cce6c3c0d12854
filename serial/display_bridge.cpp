/*
 * Hands display steps from another thread to the bridge's own thread and blocks the caller until
 * the result is in. The display methods wrap their arguments in a closure for carryOut, which
 * queues it and posts serveQueuedSteps; that runs the closures in order, records each result and
 * wakes the waiters. One mutex guards the queue, the closed flag and the outcomes. Closing is
 * final: nothing here clears the flag.
 */
#include "display_bridge.h"

#include <QMetaMethod>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace zuvezuz {

namespace {
    // One step's outcome, kept alive by whichever side ends last.
    struct StepOutcome {
        bool done = false;
        bool carriedOut = false;
    };
} // namespace

struct DisplayBridge::Shared {
    struct Pending {
        Step step;
        std::shared_ptr<StepOutcome> outcome;
    };
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
    std::deque<Pending> queue;
};

DisplayBridge::DisplayBridge(MonitorDisplay& windowSide, QObject* parent)
    : QObject(parent), windowSide_(windowSide), shared_(std::make_shared<Shared>())
{
}

DisplayBridge::~DisplayBridge() { close(); }

void DisplayBridge::close()
{
    // Takes the unserved steps out so that their closures are destroyed after the lock is
    // released.
    std::deque<Shared::Pending> dropped;
    {
        std::lock_guard guard(shared_->lock);
        shared_->closed = true;
        dropped.swap(shared_->queue);
    }
    shared_->changed.notify_all();
}

bool DisplayBridge::isClosed() const
{
    std::lock_guard guard(shared_->lock);
    return shared_->closed;
}

bool DisplayBridge::carryOut(Step step)
{
    // On the bridge's own thread the step runs directly: a queued one would wait for the event
    // loop this call is holding up.
    if (QThread::currentThread() == thread())
        return !isClosed() && step(windowSide_);

    auto outcome = std::make_shared<StepOutcome>();
    {
        // Test and push share one lock, so close() either refuses this step or finds it in the
        // queue it empties.
        std::lock_guard guard(shared_->lock);
        if (shared_->closed)
            return false;
        shared_->queue.push_back({ std::move(step), outcome });
    }
    // Looked up once: a lookup by name costs more than the step itself.
    static const QMetaMethod serve
        = staticMetaObject.method(staticMetaObject.indexOfMethod("serveQueuedSteps()"));
    serve.invoke(this, Qt::QueuedConnection);

    std::unique_lock guard(shared_->lock);
    // The condition is tested before sleeping, so a step already served is not missed. If close()
    // comes while the step is running, the caller can get false although the step still finishes;
    // the shared outcome stays valid for that late write.
    shared_->changed.wait(guard, [&] { return outcome->done || shared_->closed; });
    return outcome->done && outcome->carriedOut;
}

void DisplayBridge::serveQueuedSteps()
{
    // Keep the state alive even if a step's nested event loop ends with
    // the bridge destroyed.
    const std::shared_ptr<Shared> shared = shared_;
    for (;;) {
        Shared::Pending next;
        {
            std::lock_guard guard(shared->lock);
            if (shared->closed || shared->queue.empty())
                return;
            next = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        // Run without the lock: a message box runs a nested event loop,
        // inside which the window may close and call close().
        const bool carriedOut = next.step(windowSide_);
        {
            std::lock_guard guard(shared->lock);
            next.outcome->done = true;
            next.outcome->carriedOut = carriedOut;
        }
        shared->changed.notify_all();
        if (!carriedOut)
            return;
    }
}

bool DisplayBridge::appendToMemo1(std::string_view text)
{
    // Copied because close() can let the caller return, and its view expire, while the step still
    // runs.
    return carryOut([piece = std::string(text)](
                        MonitorDisplay& window) { return window.appendToMemo1(piece); });
}

bool DisplayBridge::setLabel10Caption(std::string_view caption)
{
    return carryOut([text = std::string(caption)](
                        MonitorDisplay& window) { return window.setLabel10Caption(text); });
}

bool DisplayBridge::showMessage(std::string_view text)
{
    return carryOut([message = std::string(text)](
                        MonitorDisplay& window) { return window.showMessage(message); });
}

bool DisplayBridge::showBlock(std::string_view dumpText, int markerCompletions)
{
    return carryOut([piece = std::string(dumpText), markerCompletions](MonitorDisplay& window) {
        return window.showBlock(piece, markerCompletions);
    });
}

} // namespace zuvezuz
