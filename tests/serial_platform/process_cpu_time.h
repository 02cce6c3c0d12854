#pragma once
// Processor time of the whole test process, to tell a blocked thread from
// one that spins: a spinning thread burns about a second per second. Each
// system measures it in a file of its own.

// User and system time of the process so far, in seconds.
[[nodiscard]] double processCpuSeconds();
