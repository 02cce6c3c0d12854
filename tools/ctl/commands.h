#pragma once
// The subcommands; each takes the words after its name and returns the
// exit code, or throws Failure.

#include "arguments.h"

namespace zuvezuz::ctl {

int runSend(Arguments& arguments);
int runWatch(Arguments& arguments);
int runSetEeprom(Arguments& arguments);
int runMonitor(Arguments& arguments);

extern const char* const kSendHelp;
extern const char* const kWatchHelp;
extern const char* const kSetEepromHelp;
extern const char* const kMonitorHelp;

} // namespace zuvezuz::ctl
