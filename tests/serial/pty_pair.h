#pragma once
// A pseudo-terminal pair standing in for the serial cable: the code under
// test opens the slave by its path, the test speaks through the master.

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

class PtyPair {
public:
    PtyPair()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        const char* name = ::ptsname(master_);
        if (!name)
            return;
        slavePath_ = name;
        // Held open so that the slave stays alive between the opens under
        // test; it never reads, so it takes no bytes away.
        keeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PtyPair()
    {
        closeMaster();
        if (keeper_ >= 0)
            ::close(keeper_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    [[nodiscard]] bool ok() const { return master_ >= 0 && keeper_ >= 0; }
    [[nodiscard]] const QByteArray& slavePath() const { return slavePath_; }
    [[nodiscard]] int masterFd() const { return master_; }

    // Writes everything unless timeoutMs passes first; false then.
    bool write(const QByteArray& bytes, int timeoutMs = 5000) const
    {
        return writeSome(bytes, timeoutMs) == bytes.size();
    }

    // Writes what the line takes within timeoutMs; how many bytes went, or
    // -1 when the line failed.
    qsizetype writeSome(const QByteArray& bytes, int timeoutMs) const
    {
        qsizetype done = 0;
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < bytes.size()) {
            const ssize_t put = ::write(master_, bytes.constData() + done, bytes.size() - done);
            if (put > 0) {
                done += put;
                continue;
            }
            if (put < 0 && errno != EAGAIN)
                return done > 0 ? done : -1;
            if (std::chrono::steady_clock::now() > deadline)
                return done;
            pollfd entry { master_, POLLOUT, 0 };
            ::poll(&entry, 1, 10);
        }
        return done;
    }

    // Reads until n bytes have come or timeoutMs has passed.
    [[nodiscard]] QByteArray read(qsizetype n, int timeoutMs = 5000) const
    {
        QByteArray got;
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
            pollfd entry { master_, POLLIN, 0 };
            if (::poll(&entry, 1, 10) <= 0)
                continue;
            char buffer[4096];
            const ssize_t r = ::read(master_, buffer, sizeof buffer);
            if (r > 0)
                got.append(buffer, r);
        }
        return got;
    }

    void closeMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int keeper_ = -1;
    QByteArray slavePath_;
};
