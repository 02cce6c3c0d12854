#pragma once
// The window's side of the receive monitor's display steps: Memo1, Label10
// and the message box. Runs on the window's thread only.

#include "monitor_display.h"

class TForm1;

namespace zuvezuz {

class SerialMonitorView final : public MonitorDisplay {
public:
    explicit SerialMonitorView(TForm1& form);

    bool appendToMemo1(std::string_view text) final;
    bool setLabel10Caption(std::string_view caption) final;
    bool showMessage(std::string_view text) final;

private:
    TForm1& form_;
};

} // namespace zuvezuz
