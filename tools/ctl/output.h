#pragma once
// Standard output for data: written in large pieces when it goes to a file
// or a pipe, line by line when a person watches it on a terminal.

#include <string>
#include <string_view>

namespace zuvezuz::ctl {

class Output {
public:
    Output();
    ~Output();

    // The text gathered for the next write; append whole lines to it.
    std::string& buffer() { return buffer_; }
    // Writes what the buffer holds once it is large, or at once on a terminal.
    void lineDone();
    // Writes everything gathered. A failed write (a closed pipe, a full disk)
    // ends the program with exit code 74.
    void flush();
    void write(std::string_view text);

private:
    std::string buffer_;
    bool terminal_ = false;
};

} // namespace zuvezuz::ctl
