#pragma once
// The file log's writer: callers hand it lines with their receive time, a
// thread of its own writes them to the files in batches. A caller never
// waits for the disk, only for a short lock while its line is copied.

#include "log_file.h"
#include "utc_stamp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zuvezuz {

// One output of the writer: an open file and the path it came from.
struct LogOutput {
    LogFileHandle file = -1; // the writer closes it
    std::string path; // UTF-8
};

class LogWriter {
public:
    // The first failed write: which file, and the system's error. Called once, on the
    // writer's thread; nothing is written after it.
    using FailureHandler = std::function<void(const std::string& path, int error)>;

    // How long the writer gathers lines after the first one of a batch:
    // bounds its wake-ups (and the caller's wake calls) to 100 a second.
    static constexpr std::chrono::milliseconds kGatherTime { 10 };
    // Text waiting for a slow disk, per output, before further lines are
    // counted instead of kept (a note in the file says how many).
    static constexpr std::size_t kMaxPendingBytes = std::size_t(64) << 20;

    LogWriter(std::vector<LogOutput> outputs, FailureHandler onFailure);
    // Writes what is still pending, then closes the files.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // "<stamp> <text>\n" into output `index`; a text that ends with its own
    // line break gets no second one (a dump block may span lines).
    void append(std::size_t index, std::int64_t receivedAtUs, std::string_view text);

    // Whether a write has failed (the writer then takes nothing more).
    [[nodiscard]] bool failed() const { return m_failed.load(std::memory_order_relaxed); }

private:
    struct Pending {
        std::string text;
        std::uint64_t dropped = 0;
    };

    void run();
    [[nodiscard]] bool anyPending() const;
    bool writeAll(std::size_t index, const std::string& text);

    std::vector<LogOutput> m_outputs;
    FailureHandler m_onFailure;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Pending> m_pending; // guarded by m_mutex
    UtcStamper m_stamper; // guarded by m_mutex
    bool m_writerIdle = false; // guarded by m_mutex
    bool m_stop = false; // guarded by m_mutex
    std::atomic<bool> m_failed { false };
    std::thread m_thread;
};

} // namespace zuvezuz
