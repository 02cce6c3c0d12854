// The lookup on getaddrinfo in a detached thread; an eventfd wakes the loop.
#include "background_lookup.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace zuvezuz {

// What the thread and the owner share; the last of the two to let go frees
// it, so the thread never writes to a descriptor that was closed and reused.
struct BackgroundLookup::Shared {
    int wakeFd = -1;
    std::atomic<bool> done { false };
    std::vector<std::string> addresses;
    std::string failure;

    ~Shared()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

namespace {

    void lookUp(const std::string& host, std::vector<std::string>& addresses, std::string& failure)
    {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (result != 0) {
            failure = result == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(result);
            return;
        }
        for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
            char text[NI_MAXHOST];
            if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST)
                == 0)
                addresses.emplace_back(text);
        }
        ::freeaddrinfo(found);
        if (addresses.empty())
            failure = "no address";
    }

} // namespace

BackgroundLookup::BackgroundLookup(const std::string& host) : shared_(std::make_shared<Shared>())
{
    shared_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared_->wakeFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    // The thread inherits the caller's signal mask: termination signals held
    // back by the program stay held back there too.
    std::thread([shared = shared_, host] {
        lookUp(host, shared->addresses, shared->failure);
        shared->done.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(shared->wakeFd, &one, sizeof one);
    }).detach();
}

BackgroundLookup::~BackgroundLookup() = default;

std::intptr_t BackgroundLookup::descriptor() const { return shared_->wakeFd; }

bool BackgroundLookup::done() const { return shared_->done.load(std::memory_order_acquire); }

const std::vector<std::string>& BackgroundLookup::addresses() const { return shared_->addresses; }

const std::string& BackgroundLookup::failure() const { return shared_->failure; }

} // namespace zuvezuz
