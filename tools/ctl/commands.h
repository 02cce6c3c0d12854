#pragma once
// The subcommands; each takes the words after its name and returns the
// exit code, or throws Failure.

#include "arguments.h"

#include <string>
#include <vector>

namespace zuvezuz::ctl {

int runSend(Arguments& arguments);
int runWatch(Arguments& arguments);
int runSetEeprom(Arguments& arguments);
int runMonitor(Arguments& arguments);
// Runs zuvezuz-bridge with the words after "bridge"; returns only on failure.
int runBridge(const std::vector<std::string>& words);

extern const char* const kSendHelp;
extern const char* const kWatchHelp;
extern const char* const kSetEepromHelp;
extern const char* const kMonitorHelp;

} // namespace zuvezuz::ctl
