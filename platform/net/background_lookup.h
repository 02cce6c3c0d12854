#pragma once
// A host name looked up on a thread of its own, so that a loop goes on
// serving its sockets and signals while a name server that never answers
// holds the lookup. The loop waits on descriptor() beside its others.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuvezuz {

class BackgroundLookup {
public:
    // Starts looking `host` up for a stream connection, IPv4 or IPv6.
    explicit BackgroundLookup(const std::string& host);
    // Never waits: a lookup still held by its name server ends by itself,
    // and what it finds is dropped.
    ~BackgroundLookup();
    BackgroundLookup(const BackgroundLookup&) = delete;
    BackgroundLookup& operator=(const BackgroundLookup&) = delete;

    // Readable once the lookup has ended.
    [[nodiscard]] std::intptr_t descriptor() const;
    [[nodiscard]] bool done() const;
    // Once done: the addresses found, as numeric text ("192.0.2.7",
    // "2001:db8::7") in the order the system prefers them; empty when none
    // was found, with the resolver's reason in failure().
    [[nodiscard]] const std::vector<std::string>& addresses() const;
    [[nodiscard]] const std::string& failure() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace zuvezuz
