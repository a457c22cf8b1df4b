// A read that ended early, in words a user can act on: what came, and what ended it. The port
// keeps the words of its last failed read (CSerialPort::LastFailure) for the reason of a failed
// run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace stb {

// How a gathering read ended.
enum class ReadEnd { Complete, TimedOut, Damaged, Interrupted, Failed };

// "2 of 4 bytes came (00 04), then nothing more within 5.0 s", "nothing came within 500 ms", "a
// byte came with a parity or framing error"... got bytes of count came into bytes; budget is the
// wait (per byte when perByte). Empty for a complete read.
std::string DescribeRead(ReadEnd end, const std::uint8_t* bytes, int got, int count,
                         std::chrono::nanoseconds budget, bool perByte);

// A byte as the user can read it: 'c' (0x63), or the code alone when it does not print.
std::string CharacterText(std::uint8_t byte);
// "5.0 s", or "500 ms" below a second.
std::string SecondsText(std::chrono::nanoseconds span);

}  // namespace stb
