// What a dump has stored so far, and what becomes of each block that passed its CRC. No I/O:
// DumpFlash asks for a verdict and writes, acknowledges or fails as it says.
//
// A block's address and length are covered by no CRC, so a damaged address makes a good block for
// another kilobyte. The rules that keep such a block out of a finished dump:
// - A block that does not lie inside the announced total is rejected ('E') and never written.
// - A kilobyte is stored once. A later block for it is acknowledged without writing when its bytes
//   are the same (the receiver sent it again: our acknowledgement did not reach it) and ends the
//   dump when they differ: which copy is right can not be told.
// - A receiver that has so far sent its kilobytes in rising order (0, 1, 2...) and jumps, then
//   sends where it was with the bytes of the jump, sent the jump with a damaged address: it saw its
//   address wrong in our acknowledgement and sent the same block again. The kilobyte of the jump is
//   doubted: it counts as stored only once a block for it comes again (which replaces it), and a
//   rising receiver's dump is never complete on a jump. A receiver that jumps otherwise sends out
//   of order; for it the rule is off, since identical kilobytes (erased flash) often come in a row.
// - A dump that makes no progress ends: a block rejected kMaxRejectionsInARow times in a row, or
//   kMaxBlocksWithoutProgress blocks in a row that stored no new kilobyte.
// Bytes are compared by their CRC-32 (a copy of another kilobyte matches by chance 1 in 2^32).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace stb {

inline constexpr int kMaxRejectionsInARow = 16;
inline constexpr int kMaxBlocksWithoutProgress = 48;

// Whether a dump can be of total bytes: a whole number of kilobytes, not 0, at most the largest
// flash the system knows.
bool IsDumpTotal(std::uint32_t total);

enum class DumpVerdict {
  Store,     // write it, acknowledge 'O'
  Again,     // its kilobyte holds these bytes already: acknowledge 'O', write nothing
  Reject,    // acknowledge 'E'
  Conflict,  // the dump can not be trusted: it ends in failure (ConflictKilobyte)
};

class CDumpLedger {
 public:
  // A total that IsDumpTotal accepts.
  void Start(std::uint32_t total);

  // A block whose CRC was right: address in kilobytes, data of its announced length.
  DumpVerdict Judge(std::uint32_t address, std::span<const std::uint8_t> data);
  // A block answered 'E' for its own faults (CRC, a missing or damaged byte, a length that does
  // not fit).
  void Rejected();

  bool Complete() const;
  // No progress: why the dump should end, if it should.
  bool Stalled() const;
  int RejectionsInARow() const { return m_rejectionsInARow; }
  int BlocksWithoutProgress() const { return m_withoutProgress; }
  std::uint32_t ConflictKilobyte() const { return m_conflict; }

 private:
  enum class Held : std::uint8_t { No, Yes, Doubted };
  struct Kilobyte {
    Held held = Held::No;
    std::uint32_t crc = 0;
  };
  // The last block acknowledged 'O', as far as the rising-order rule needs it.
  struct Last {
    std::uint32_t kilobyte = 0;
    std::uint32_t crc = 0;
    bool newAndOutOfOrder = false;  // stored just now for a kilobyte the sequence had not reached
  };

  void Acknowledged(std::uint32_t kilobyte, std::uint32_t crc, bool stored);
  void Hold(std::uint32_t kilobyte, std::uint32_t crc);

  std::uint32_t m_total = 0;
  std::vector<Kilobyte> m_kilobytes;
  std::uint32_t m_missing = 0;  // kilobytes not held (doubted ones count as missing)
  bool m_rising = true;
  std::uint32_t m_next = 0;  // the kilobyte a rising receiver sends next
  std::optional<Last> m_last;
  int m_rejectionsInARow = 0;
  int m_withoutProgress = 0;
  std::uint32_t m_conflict = 0;
};

}  // namespace stb
