// What a dump holds so far, and what becomes of each block that passed its own checks. No I/O:
// DumpFlash asks for a verdict and acknowledges, ends or goes on as it says, and writes the
// ledger's image once it is complete.
//
// The receiver chooses the order of its blocks and whether it sends one again; each block is
// address (in kilobytes) and 12 to 1024 bytes, and all of them lie inside the announced total, so
// the last may be short. The rules:
// - A block that does not lie inside the total is rejected ('E') and never stored.
// - A kilobyte is stored as its blocks bring it. A later block for it must bring the same bytes
//   where the two overlap: then it is acknowledged ('O'), and stored where it reaches further.
//   Different bytes end the dump: which copy is right can not be told (a block's address is
//   covered by no CRC).
// - The dump is complete once every byte below the total has come; the image is then exactly the
//   bytes received for each kilobyte.
// - A dump that makes no progress ends: one block rejected kMaxRejectionsInARow times in a row;
//   no new bytes for NoProgressLimit() blocks (twice the blocks of the total, and never fewer than
//   twice kMaxRejectionsInARow); or, whatever the pattern, more blocks than RequestCeiling().
//   A receiver that sends each of its blocks once, and again when it is answered 'E', never
//   reaches them unless its line keeps damaging the same block.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace stb {

inline constexpr int kMaxRejectionsInARow = 16;

// Whether a dump can be of total bytes: at most the largest flash the system knows (0 is a dump
// that holds nothing).
bool IsDumpTotal(std::uint32_t total);

enum class DumpVerdict {
  Store,     // new bytes: acknowledge 'O'
  Again,     // bytes it holds already: acknowledge 'O'
  Reject,    // acknowledge 'E'
  Conflict,  // the dump can not be trusted: it ends in failure (ConflictKilobyte)
};

enum class DumpStall { None, Rejections, NoNewBytes, Ceiling };

class CDumpLedger {
 public:
  // A total that IsDumpTotal accepts. Keeps the memory of an earlier dump as large as this one.
  void Start(std::uint32_t total);

  // A block whose own checks passed: address in kilobytes, its 12 to 1024 bytes.
  DumpVerdict Judge(std::uint32_t address, std::span<const std::uint8_t> data);
  // A block answered 'E' for its own faults (CRC, a missing or damaged byte, a length that does
  // not fit).
  void Rejected();

  bool Complete() const { return m_missing == 0; }
  // Why the dump should end for lack of progress, if it should.
  DumpStall Stalled() const;
  // The dump: total bytes, each as received for its kilobyte. Whole once Complete().
  std::span<const std::uint8_t> Image() const;

  int RejectionsInARow() const { return m_rejectionsInARow; }
  int BlocksWithoutProgress() const { return m_withoutProgress; }
  std::uint32_t Blocks() const { return m_blocks; }
  std::uint32_t ConflictKilobyte() const { return m_conflict; }
  int NoProgressLimit() const;
  std::uint64_t RequestCeiling() const;

 private:
  std::uint32_t Share(std::uint32_t kilobyte) const;

  std::uint32_t m_total = 0;
  std::uint32_t m_blocks = 0;  // kilobytes the total covers, the last maybe in part
  std::unique_ptr<std::uint8_t[]> m_image;
  std::uint32_t m_capacity = 0;
  std::vector<std::uint16_t> m_covered;  // bytes of each kilobyte received, from its start
  std::uint32_t m_missing = 0;           // kilobytes not yet whole
  int m_rejectionsInARow = 0;
  int m_withoutProgress = 0;
  std::uint64_t m_requests = 0;
  std::uint32_t m_conflict = 0;
};

}  // namespace stb
