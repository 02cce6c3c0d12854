#include "display_bridge.h"

#include <QThread>

#include <condition_variable>
#include <mutex>
#include <string>

namespace zuvezuz {

struct DisplayBridge::Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
};

namespace {
    // One queued step's outcome, kept alive by whichever side ends last.
    struct StepOutcome {
        bool done = false;
        bool carriedOut = false;
    };
} // namespace

DisplayBridge::DisplayBridge(MonitorDisplay& windowSide, QObject* parent)
    : QObject(parent), windowSide_(windowSide), shared_(std::make_shared<Shared>())
{
}

DisplayBridge::~DisplayBridge() { close(); }

void DisplayBridge::close()
{
    {
        std::lock_guard guard(shared_->lock);
        shared_->closed = true;
    }
    shared_->changed.notify_all();
}

bool DisplayBridge::isClosed() const
{
    std::lock_guard guard(shared_->lock);
    return shared_->closed;
}

bool DisplayBridge::carryOut(std::function<bool(MonitorDisplay&)> step)
{
    if (QThread::currentThread() == thread())
        return !isClosed() && step(windowSide_);

    auto outcome = std::make_shared<StepOutcome>();
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->closed)
            return false;
    }
    // The queued call holds only shared state; it is dropped with the bridge.
    QMetaObject::invokeMethod(
        this,
        [this, shared = shared_, outcome, step = std::move(step)] {
            {
                std::lock_guard guard(shared->lock);
                if (shared->closed)
                    return;
            }
            // Run without the lock: a message box runs a nested event loop,
            // inside which the window may close and call close().
            const bool carriedOut = step(windowSide_);
            {
                std::lock_guard guard(shared->lock);
                outcome->done = true;
                outcome->carriedOut = carriedOut;
            }
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock guard(shared_->lock);
    shared_->changed.wait(guard, [&] { return outcome->done || shared_->closed; });
    return outcome->done && outcome->carriedOut;
}

bool DisplayBridge::appendToMemo1(std::string_view text)
{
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

} // namespace zuvezuz
