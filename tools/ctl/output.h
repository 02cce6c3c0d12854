#pragma once
// Standard output for data: written in large pieces when it goes to a file
// or a pipe, line by line when a person watches it on a terminal.

#include <exception>
#include <string>
#include <string_view>

namespace zuvezuz::ctl {

// Standard output's reader went away (the pipe's other end closed, as
// `head` and `grep -q` do when they have what they want): a quiet end.
class ReaderGone final : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept final { return "standard output closed"; }
};

class Output {
public:
    Output();
    ~Output();

    // The text gathered for the next write; append whole lines to it.
    std::string& buffer() { return buffer_; }
    // Writes what the buffer holds once it is large, or at once on a terminal.
    void lineDone();
    // Writes everything gathered. A failed write (a full disk) ends the
    // program with exit code 74; a closed pipe throws ReaderGone.
    void flush();
    void write(std::string_view text);

private:
    std::string buffer_;
    bool terminal_ = false;
};

} // namespace zuvezuz::ctl
