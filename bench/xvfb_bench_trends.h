#pragma once
// The trends section of the Xvfb benchmark: the window's cost at 1,000
// changing datagrams a second with the trends window open against closed, the
// chart's paints against the frame clock, the redraw of a 1,920-pixel chart of
// 10 M samples against an empty chart's and against one pass over the
// samples, and the history's bytes per hour.

#include <sys/types.h>

class TForm1;

namespace zuvezuz::bench {

// `part` "cost", "redraw" or "memory" runs that part alone; null runs all.
void trendsSection(TForm1& form, pid_t xServer, const char* part = nullptr);

} // namespace zuvezuz::bench
