#pragma once
// The subcommands; each takes the words after its name and returns the
// exit code, or throws tools::Failure.

#include "arguments.h"

#include <string>
#include <vector>

namespace zuvezuz::ctl {

int runSend(tools::Arguments& arguments);
int runWatch(tools::Arguments& arguments);
int runSetEeprom(tools::Arguments& arguments);
int runMonitor(tools::Arguments& arguments);
// Runs zuvezuz-bridge with the words after "bridge"; returns only on failure.
int runBridge(const std::vector<std::string>& words);

extern const char* const kSendHelp;
extern const char* const kWatchHelp;
extern const char* const kSetEepromHelp;
extern const char* const kMonitorHelp;

} // namespace zuvezuz::ctl
