/*
 * Moves text from the calling threads to files through one buffer per output. append() stamps and
 * copies under the mutex; run(), on the writer's thread, swaps the buffers out under the same
 * mutex and writes them after releasing it. The first write error sets m_failed, which ends the
 * thread and makes later append() calls do nothing. Destruction asks for a stop, lets the thread
 * empty the buffers, joins it and then closes the files.
 */
#include "log_writer.h"

#include <chrono>
#include <utility>

namespace zuvezuz {

LogWriter::LogWriter(std::vector<LogOutput> outputs, FailureHandler onFailure)
    : m_outputs(std::move(outputs)), m_onFailure(std::move(onFailure)), m_pending(m_outputs.size())
{
    m_thread = std::thread([this] { run(); });
}

LogWriter::~LogWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    // The join comes before the closing, as the thread may still be writing to these handles.
    m_thread.join();
    for (const LogOutput& output : m_outputs)
        closeLogFile(output.file);
}

void LogWriter::append(std::size_t index, std::int64_t receivedAtUs, std::string_view text)
{
    if (failed())
        return;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        // Asked again under the lock, because a write may have failed since the first check; text
        // added now would never be written.
        if (failed())
            return;
        Pending& pending = m_pending[index];
        // The size is checked before adding, so the text that crosses the limit is still kept
        // whole.
        if (pending.text.size() >= kMaxPendingBytes) {
            ++pending.dropped;
            return;
        }
        m_stamper.append(pending.text, receivedAtUs);
        pending.text += ' ';
        pending.text += text;
        if (!text.ends_with('\n'))
            pending.text += '\n';
        // Only an idle writer needs the call; a busy one looks again itself.
        wake = m_writerIdle;
        // Cleared here so that further calls made before the writer wakes skip the notify.
        m_writerIdle = false;
    }
    if (wake)
        m_wake.notify_one();
}

bool LogWriter::anyPending() const
{
    for (const Pending& pending : m_pending)
        if (!pending.text.empty() || pending.dropped != 0)
            return true;
    return false;
}

void LogWriter::run()
{
    std::vector<Pending> batch(m_pending.size());
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_writerIdle = true;
        m_wake.wait(lock, [this] { return m_stop || anyPending(); });
        m_writerIdle = false;
        // Let a burst gather into one write; a stop request cuts it short.
        if (!m_stop)
            m_wake.wait_for(lock, kGatherTime, [this] { return m_stop; });
        const bool stopping = m_stop;
        for (std::size_t i = 0; i < m_pending.size(); ++i) {
            batch[i].text.clear();
            // Hands the text over without copying it, which keeps the lock short.
            std::swap(batch[i].text, m_pending[i].text);
            batch[i].dropped = std::exchange(m_pending[i].dropped, 0);
        }
        const std::int64_t nowUs = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now().time_since_epoch())
                                       .count();
        lock.unlock();

        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (batch[i].dropped != 0) {
                std::string note;
                UtcStamper().append(note, nowUs);
                note += " (" + std::to_string(batch[i].dropped)
                    + " more entries were not written: the disk did not keep up)\n";
                batch[i].text += note;
            }
            if (!batch[i].text.empty() && !writeAll(i, batch[i].text))
                return;
        }
        if (stopping) {
            // Text may have arrived while the last batch was being written; if so, another round
            // takes it before the thread ends.
            std::lock_guard again(m_mutex);
            if (!anyPending())
                return;
        }
    }
}

bool LogWriter::writeAll(std::size_t index, const std::string& text)
{
    const LogOutput& output = m_outputs[index];
    const int error = appendToLogFile(output.file, text);
    if (error == 0)
        return true;
    {
        // Nothing more is taken; what waits is let go.
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so an append() that gets the lock later cannot add text after the
        // buffers are emptied.
        m_failed.store(true, std::memory_order_relaxed);
        for (Pending& pending : m_pending)
            pending = {};
    }
    if (m_onFailure)
        m_onFailure(output.path, error);
    return false;
}

} // namespace zuvezuz
