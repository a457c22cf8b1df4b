// What the simulated receiver is: its flash, how it paces the line, which faults it shows on
// demand, and where it logs the wire. Plain data; SimReceiver checks it when it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stb::sim {

using Bytes = std::vector<std::uint8_t>;

enum class NoiseDirection { ToReceiver, FromReceiver, Both };

// Random damage on the line, drawn from the seed: per byte, a chance that one bit flips and a
// chance that the byte is lost. A flipped bit goes unnoticed, as on a line whose parity nobody
// checks or a byte with two flipped bits, unless flipsShow: then a byte flipped on its way to the
// host arrives with a parity error, as even parity shows any single flipped bit.
struct NoiseSettings {
  double flipRate = 0.0;
  double dropRate = 0.0;
  NoiseDirection direction = NoiseDirection::Both;
  bool flipsShow = false;
};

// One bit of one byte flipped, once: the byte-th byte (from 0) that crosses the line in the given
// direction after the monitor executed the first command line with the word `after` (its answer,
// or what the host sends after it), or in the whole session when `after` is empty. A byte to the
// host may arrive with a parity error (parityError), as a line with parity shows one flipped bit.
struct BitFlip {
  std::string after;
  unsigned byte = 0;
  unsigned bit = 0;
  bool toReceiver = false;
  bool parityError = false;
  bool drop = false;  // the byte is lost on the line instead (bit and parityError do not apply)
};

// One echo that comes back wrong (the character plus one). With an empty command the index counts
// every character echoed in the session; otherwise it counts from the start of the first exchange
// that begins with that command word (a "comtest" exchange runs on through its pattern). Fires
// once.
struct WrongEcho {
  std::string command;
  unsigned index = 0;
};

// The answer to one data frame, by its number in the session (0 = the first frame; a resent
// frame keeps its number). Each fault answers so once in the session (NakTwice: twice in a row):
// a transfer that starts again after an abort meets its frame as any other.
enum class FrameFaultKind { NakOnce, NakTwice, Stray };
struct FrameFault {
  unsigned frame = 0;
  FrameFaultKind kind = FrameFaultKind::NakOnce;
  std::uint8_t strayByte = 'X';  // the answer of a Stray fault
};

// The burn stops with an error record once this many kilobytes have been reported burnt; the
// flash keeps what was written up to there.
struct BurnError {
  unsigned afterKiB = 64;
  std::string address = "00A1B2";  // six characters, sent as 'X' + address + 'Y'
};

// The burn stops getting further once this many kilobytes are reported burnt: it repeats that
// 'B' record every `every` milliseconds, `repeats` times (0: for ever, as a receiver whose flash
// writing hangs), and then goes on to its end. The monitor takes no command meanwhile; the abort
// marker still ends the burn (nothing more is written).
struct BurnStall {
  unsigned afterKiB = 0;
  unsigned everyMs = 50;
  unsigned repeats = 0;
};

// The first burn writes one byte of the flash with one bit flipped, as a weak flash cell would,
// and still reports 'F': only reading the flash back shows it.
struct BurnBitFlip {
  std::uint32_t offset = 0;  // flash offset of the byte
  unsigned bit = 0;          // 0 (least significant) to 7
};

// One dump block (by its address in KiB) announced and sent with a length other than 1024.
struct DumpBadLength {
  unsigned block = 0;
  std::uint32_t length = 2000;
};

// One block of the "version" reply's list (by its position in the chain) reported with this
// `length` instead of the one its header holds; the flash itself is not changed.
struct ReportedBlockLength {
  unsigned block = 0;
  std::uint32_t length = 0;
};

struct SimFaults {
  bool silent = false;  // answers nothing, echoes nothing
  // Falls silent, as if switched off, once it has executed a command line with this word (and
  // answered it).
  std::string silentAfter;
  std::optional<WrongEcho> wrongEcho;
  bool versionBadCrc = false;
  std::optional<std::uint16_t>
      versionLength;  // L of the "version" reply; payload cut or zero-padded
  std::optional<std::uint8_t> reportedFlashType;  // flash type byte of the "version" reply
  std::optional<ReportedBlockLength> versionBlockLength;
  std::vector<FrameFault> frameFaults;
  std::optional<BurnError> burnError;
  std::optional<BurnBitFlip> burnBitFlip;  // once
  std::optional<BurnStall> burnStall;
  std::optional<unsigned> dumpBadCrcBlock;  // that block's CRC is wrong the first times it is sent
  unsigned dumpBadCrcTimes = 1;             // how many times
  bool dumpShuffle = false;                 // blocks in a seeded random order
  // The dump's total instead of the flash size: the blocks cover it, the last one short when it is
  // not a whole KiB (bytes beyond the flash read as erased).
  std::optional<std::uint32_t> dumpTotal;
  std::optional<DumpBadLength> dumpBadLength;  // once
  NoiseSettings noise;
  std::optional<BitFlip> flip;
  bool oddParity = false;  // the receiver's line runs at odd parity: every byte shows an error
};

// How the kilobytes burnt are written in the four characters of a 'B' record's count.
enum class BurnCountStyle {
  Zeros,   // "0064"
  Blanks,  // "  64"
  Sign,    // "+064"
  Left,    // "64  ": the digits, then blanks
};

// How this receiver does what the protocol leaves to it. Every choice here is one a receiver that
// follows the protocol may make; none of them is a fault.
struct ReceiverStyle {
  BurnCountStyle burnCount = BurnCountStyle::Zeros;
  std::string burnBefore;         // bytes sent before every status record
  std::string burnAfter;          // bytes sent after every status record, the 'F' too
  std::uint32_t burnPauseMs = 0;  // before every status record (burning takes time)
  // Dump blocks (KiB addresses) sent first, in this order, repeats allowed; the others follow in
  // rising order.
  std::vector<std::uint32_t> dumpOrder;
  std::uint32_t dumpHeaderPauseMs = 0;  // between each dump block's header and its data
  // "version" lists the blocks as the flash was when the receiver started or last rebooted.
  bool listAtReboot = false;
  // After "reboot" the receiver takes no byte for this long: it restarts (on a production line the
  // next receiver is being connected).
  std::uint32_t restartMs = 0;
};

struct SimConfig {
  std::uint8_t flashType = 5;
  // 0: the size the flash type stands for (512 KiB for types without a size). A smaller size keeps
  // tests short; at most 8 MiB, a whole number of KiB.
  std::uint32_t flashSize = 0;
  std::uint8_t slaveFlag =
      0;                    // second byte of the "version" payload; nonzero: slave data destroyed
  Bytes flash;              // initial content; missing bytes are 0xFF (erased)
  std::string flashPath;    // when set, the flash is saved there after each successful burn
  bool paced = false;       // every byte costs its wire time at 115200 baud, 11 bits
  std::uint64_t seed = 1;   // dump shuffle and line noise
  std::string wireLogPath;  // readable wire log, when set
  bool keepWireInMemory = true;  // the long-running program turns this off
  ReceiverStyle style;
  SimFaults faults;
};

}  // namespace stb::sim
