#pragma once
// The board talking on the serial line: a thread that writes text in chunks
// of random size through the master side of a pseudo-terminal pair until it
// is told to stop, and keeps every byte it has written, in order.

#include "pty_pair.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

class BoardStream {
public:
    // `pause` between chunks keeps the dump of a few seconds small; even
    // 1 ms is many times a 9600-baud line. A pause of 0 writes as fast as
    // the line takes bytes, as a pseudo-terminal's writer does.
    BoardStream(const PtyPair& line, std::uint32_t seed,
        std::chrono::microseconds pause = std::chrono::milliseconds(1))
        : line_(line), random_(seed), pause_(pause)
    {
    }
    ~BoardStream() { stop(); }
    BoardStream(const BoardStream&) = delete;
    BoardStream& operator=(const BoardStream&) = delete;

    void start()
    {
        thread_ = std::thread([this] {
            if (pause_.count() == 0)
                return streamAtLineSpeed();
            while (!stopRequested_) {
                // Byte by byte, so that a stop while the line is full (the
                // window busy, or its port closed) knows what went out.
                for (const char byte : nextChunk()) {
                    if (!writeByte(byte))
                        return;
                }
                std::this_thread::sleep_for(pause_);
            }
        });
    }

    // Stops at once, also while the line is full.
    void stop()
    {
        stopRequested_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    [[nodiscard]] QByteArray written() const
    {
        std::lock_guard guard(lock_);
        return written_;
    }
    [[nodiscard]] qsizetype writtenCount() const
    {
        std::lock_guard guard(lock_);
        return written_.size();
    }

private:
    // Big pieces of chatter, each byte kept once the line has taken it.
    void streamAtLineSpeed()
    {
        QByteArray piece;
        while (!stopRequested_) {
            while (piece.size() < 4096)
                piece += nextChunk();
            const qsizetype put = line_.writeSome(piece, 100);
            if (put < 0)
                return;
            std::lock_guard guard(lock_);
            written_ += piece.left(put);
            piece.remove(0, put);
        }
    }

    bool writeByte(char byte)
    {
        while (!line_.write(QByteArray(1, byte), 100)) {
            if (stopRequested_)
                return false;
        }
        std::lock_guard guard(lock_);
        written_ += byte;
        return true;
    }

    // Board chatter with every byte value in it now and then.
    QByteArray nextChunk()
    {
        static const QByteArray lines[] = { "EEPROM 01 33 0A D0 04 14\r\n",
            "Board VERSION 2.1 ready\r\n", "ip 10.208.4.20 port 8000\r\n" };
        QByteArray chunk = lines[random_() % 3].left(int(1 + random_() % 26));
        if (random_() % 4 == 0)
            for (int i = 0; i < 8; ++i)
                chunk += char(random_() % 256);
        return chunk;
    }

    const PtyPair& line_;
    std::mt19937 random_;
    std::chrono::microseconds pause_;
    std::thread thread_;
    std::atomic<bool> stopRequested_ { false };
    mutable std::mutex lock_;
    QByteArray written_;
};
