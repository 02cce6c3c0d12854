#pragma once
// The senders of the Xvfb benchmark, run as child processes of it so that
// their work is not counted as the window's.

namespace zuvezuz::bench {

// udp-send PORT RATE SECONDS CHANGING: status datagrams to 127.0.0.1:PORT,
// every byte of datagram i equal to 20 + i mod 200 (CHANGING 1) or all 20.
int udpSender(char** argv);
// pty-send: makes a pseudo-terminal, prints its path, then for each line
// "RATE SECONDS" on stdin writes bytes at RATE for SECONDS into it, every
// 2 ms as a UART's receive interrupts would hand them on, and prints "done".
int ptySender();

} // namespace zuvezuz::bench
