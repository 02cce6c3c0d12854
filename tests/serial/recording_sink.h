#pragma once
// A stand-in for the monitor's receiver: records every block, error and loss
// in order, from the monitor's thread, and can hold the monitor in its next
// block so that bytes queue up behind it, or say it has no room.

#include "monitor_sink.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingSink final : public zuvezuz::MonitorSink {
public:
    struct Step {
        char kind; // 'b'lock, 'c'ommError, 'l'ost
        std::string text; // the block's dump text
        std::size_t bytes = 0; // the block's length
        int value = 0; // markers completed, error value
    };

    void blockReceived(
        std::span<const std::uint8_t> bytes, std::string_view dumpText, int markers) final
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return !holdBlocks_; });
        steps_.push_back({ 'b', std::string(dumpText), bytes.size(), markers });
        memo_ += dumpText;
        changed_.notify_all();
    }
    void commErrorFound(std::uint32_t value) final { record({ 'c', {}, 0, int(value) }); }
    void deviceGone(int error) final { record({ 'l', {}, 0, error }); }
    bool hasRoom() final
    {
        std::lock_guard guard(lock_);
        ++roomQuestions_;
        return room_;
    }

    void setRoom(bool room)
    {
        std::lock_guard guard(lock_);
        room_ = room;
    }
    // How often the monitor asked for room.
    int roomQuestions() const
    {
        std::lock_guard guard(lock_);
        return roomQuestions_;
    }

    void holdBlocks(bool hold)
    {
        {
            std::lock_guard guard(lock_);
            holdBlocks_ = hold;
        }
        changed_.notify_all();
    }
    // True once the dump holds at least `size` characters.
    bool waitForMemoSize(std::size_t size, int timeoutMs = 5000)
    {
        std::unique_lock guard(lock_);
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
        return steps_;
    }
    std::string memo() const
    {
        std::lock_guard guard(lock_);
        return memo_;
    }

private:
    void record(Step step)
    {
        {
            std::lock_guard guard(lock_);
            steps_.push_back(std::move(step));
        }
        changed_.notify_all();
    }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Step> steps_;
    std::string memo_;
    bool holdBlocks_ = false;
    bool room_ = true;
    int roomQuestions_ = 0;
};
