#pragma once
// The Xvfb benchmark's fast-stream section: a pseudo-terminal written as fast
// as it takes bytes into the real window (a child process, the accessibility
// bridge off and on in turn), with a screen reader's questions timed over the
// accessibility bus while the line streams and after.

namespace zuvezuz::bench {

// The section, in this process: `seconds` of stream per run, `rounds` rounds
// of both runs. Returns 0, or 1 when a run could not be made.
int streamSection(double seconds, int rounds);
// The window's side: `stream-window` on the command line, COM1 named in the
// environment.
int streamWindow(int argc, char** argv);

} // namespace zuvezuz::bench
