/*
 * Steps go into one log and appended text also into a running memo, both guarded by one mutex.
 * Every change signals a shared condition variable, so a test can wait for a size or count and
 * then read copies. A hold stops appends alone; captions and messages still get logged.
 */
#pragma once
// A stand-in for the window's side of the display: records every step, in
// order and from whichever thread it comes, and can hold the next append.

#include "monitor_display.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingDisplay final : public zuvezuz::MonitorDisplay {
public:
    struct Step {
        char kind; // 'a'ppend, 'c'aption, 'm'essage
        std::string text;
    };

    bool appendToMemo1(std::string_view text) final
    {
        std::unique_lock guard(lock_);
        // Waiting gives up the lock, so other calls go on meanwhile; the caller stays blocked,
        // without a timeout, until holdAppends(false).
        changed_.wait(guard, [&] { return !holdAppends_; });
        steps_.push_back({ 'a', std::string(text) });
        memo_ += text;
        // Held appends and both kinds of waiter share this variable, so waking just one could pick
        // the wrong thread.
        changed_.notify_all();
        return true;
    }
    bool setLabel10Caption(std::string_view caption) final { return record('c', caption); }
    bool showMessage(std::string_view text) final { return record('m', text); }

    void holdAppends(bool hold)
    {
        {
            std::lock_guard guard(lock_);
            holdAppends_ = hold;
        }
        changed_.notify_all();
    }
    // True once the memo holds at least `size` characters.
    bool waitForMemoSize(std::size_t size, int timeoutMs = 5000)
    {
        std::unique_lock guard(lock_);
        // Sizes add up over appends: "ab" then "cde" satisfies 5. False means the time ran out
        // first.
        return changed_.wait_for(
            guard, std::chrono::milliseconds(timeoutMs), [&] { return memo_.size() >= size; });
    }
    bool waitForStepCount(std::size_t count, int timeoutMs = 5000)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(
            guard, std::chrono::milliseconds(timeoutMs), [&] { return steps_.size() >= count; });
    }
    std::vector<Step> steps() const
    {
        std::lock_guard guard(lock_);
        // Copied under the lock, so later steps cannot disturb the caller's loop.
        return steps_;
    }
    std::string memo() const
    {
        std::lock_guard guard(lock_);
        return memo_;
    }

private:
    bool record(char kind, std::string_view text)
    {
        {
            std::lock_guard guard(lock_);
            steps_.push_back({ kind, std::string(text) });
        }
        changed_.notify_all();
        return true;
    }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Step> steps_;
    std::string memo_;
    bool holdAppends_ = false;
};
