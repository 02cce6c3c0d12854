#pragma once
// The one crossing from the receive monitor's thread to the window's thread:
// each display step is queued to the window's event loop and the monitor
// waits until it has been carried out there, or until the bridge is closed.

#include "monitor_display.h"

#include <QObject>

#include <functional>
#include <memory>

namespace zuvezuz {

// Lives on the window's thread; the monitor calls it as its MonitorDisplay.
// close() (from the window's close, before it joins the monitor) makes
// pending and later steps return false at once without touching windowSide,
// so joining can never deadlock on a step that waits for the window.
class DisplayBridge final : public QObject, public MonitorDisplay {
    Q_OBJECT
public:
    explicit DisplayBridge(MonitorDisplay& windowSide, QObject* parent = nullptr);
    ~DisplayBridge() override;

    void close();
    // Carries out the steps waiting for the window's thread now (the event
    // loop does it too; queued by name, so the monitor's thread hands over
    // nothing but the queue entry it made under the bridge's lock).
    Q_INVOKABLE void serveQueuedSteps();
    [[nodiscard]] bool isClosed() const;

    [[nodiscard]] bool appendToMemo1(std::string_view text) final;
    [[nodiscard]] bool setLabel10Caption(std::string_view caption) final;
    [[nodiscard]] bool showMessage(std::string_view text) final;
    // One crossing for the whole block rather than one per step.
    [[nodiscard]] bool showBlock(std::string_view dumpText, int markerCompletions) final;

private:
    struct Shared;
    using Step = std::function<bool(MonitorDisplay&)>;
    bool carryOut(Step step);

    MonitorDisplay& windowSide_;
    std::shared_ptr<Shared> shared_;
};

} // namespace zuvezuz
