#pragma once
// The far end of the serial line, held by serial_peer.py beside this test:
// a pseudo-terminal's master side, and for a Windows build under Wine the
// COM port that stands for its slave side. The test asks for it line by line
// on its standard output and reads the answer from its standard input, so
// the same cases run on every system with the same peer.

#include <cstdint>
#include <string>
#include <vector>

class LinePeer {
public:
    // A new line; returns the name the port opens it by (a pseudo-terminal's
    // path, \\.\COM5) and in `otherName` a second spelling of it, when the
    // system has one (COM5).
    std::string newLine(std::string& otherName);
    void write(const std::vector<std::uint8_t>& bytes);
    // What arrived within timeoutMs, at most n bytes.
    std::vector<std::uint8_t> read(std::size_t n, int timeoutMs);
    // The line's settings as the peer sees them, as "speed=9600 bits=8 ...".
    std::string lineSettings();
    // The cable pulled: the master side closed and the COM port's link gone.
    void hangUp();
    // Names that open no serial port: none at all, and a device that is no
    // serial line.
    void noSerialNames(std::string& missing, std::string& notSerial);
    // What the device list must hold with the folders it is given (empty:
    // the system's own places).
    std::string listedDevice(std::string& dev, std::string& byId, std::string& sysClassTty);

private:
    std::vector<std::string> ask(const std::string& request, const char* answerWord);
};
