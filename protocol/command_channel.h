// The rules every command to the boot monitor shares: drain stale input, send each character and
// await its echo, commands with arguments as separate pieces with 10 ms pauses answered by one
// byte; and the "comtest" handshake with the connect phase that opens every run.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace stb {

class CSerialPort;
struct CUpgradeState;

inline constexpr int kEchoPolls = 50000;      // echo of each command character
inline constexpr int kComtestPolls = 100000;  // echo of the first handshake word
inline constexpr int kReplyPolls = 500000;    // acknowledgement bytes and reply fields

// Reads and discards what is queued, chunk bytes at a time, until a poll finds nothing.
void DrainInput(CSerialPort& port, int chunk);
// The waiting form used before "move": repeats ReadExact(chunk 50, 50000 polls) until it fails.
void DrainInputWaiting(CSerialPort& port);

// Shape (b): drain (waiting form when waitingDrain), the word, then per argument " " and the number
// ("%u"), then "\r", pieces 10 ms apart; after replyPauseMs one byte must arrive and be 'O'.
int SendCommand(CUpgradeState& sheet, const char* word, std::initializer_list<std::uint32_t> args,
                bool waitingDrain = false, unsigned replyPauseMs = 10);

// The handshake: "comtest", 100 ms, " 10\rzun  DVB-S", all echoed; holds the page's handshake lock.
int ComTest(CUpgradeState& sheet);
// Opens the port and repeats the handshake until the receiver answers or the run is stopped.
int ConnectPhase(CUpgradeState& sheet);

}  // namespace stb
