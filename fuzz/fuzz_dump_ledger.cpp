// The dump ledger over sequences of received blocks, no line: from one input,
// - a dump a receiver that follows the protocol may give: any total up to 32 KiB (its last block
//   short when the total is not a whole kilobyte), the blocks in any order, each maybe sent again
//   with the same bytes, and up to 15 blocks rejected in a row for damage before each new one. It
//   must be complete with exactly the receiver's flash, every block acknowledged, never a
//   conflict, a rejection or a stall;
// - the input itself as blocks (any address, any length up to 1024, any bytes) and rejections:
//   whatever the ledger accepts lies inside the total and agrees with what it holds, and a
//   complete dump holds for every kilobyte exactly the bytes of the longest block received for it.
// Nothing is allocated per input once the ledger has held a dump as large.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fuzz/fuzz_input.h"
#include "protocol/dump_ledger.h"

using namespace stb;
using stb::fuzz::Check;
using stb::fuzz::Input;

namespace {

constexpr std::uint32_t kMostKilobytes = 32;

std::uint32_t Share(std::uint32_t total, std::uint32_t kilobyte) {
  return std::min<std::uint32_t>(1024, total - kilobyte * 1024);
}

CDumpLedger& Ledger() {
  static CDumpLedger ledger;
  return ledger;
}

void LegalDump(Input in) {
  static std::array<std::uint8_t, kMostKilobytes * 1024> flash;
  static std::array<std::uint32_t, kMostKilobytes> order;
  std::uint32_t total =
      (in.Next() << 16 | in.Next() << 8 | in.Next()) % (kMostKilobytes * 1024 + 1);
  // A block is at least 12 bytes: a last kilobyte shorter than that can not be sent.
  if (total % 1024 != 0 && total % 1024 < 12) total -= total % 1024;
  const std::uint32_t blocks = (total + 1023) / 1024;
  // Kilobytes of one byte each, often alike (erased flash).
  for (std::uint32_t k = 0; k < blocks; ++k) {
    const std::uint8_t fill = in.Next();
    std::memset(flash.data() + k * 1024, fill < 128 ? 0xFF : fill, Share(total, k));
    if (fill % 3 == 0) flash[k * 1024 + fill % Share(total, k)] ^= 0x5A;
    order[k] = k;
  }
  for (std::uint32_t i = blocks; i > 1; --i) std::swap(order[i - 1], order[in.Next() % i]);

  CDumpLedger& ledger = Ledger();
  ledger.Start(total);
  for (std::uint32_t i = 0; i < blocks; ++i) {
    Check(!ledger.Complete());
    const std::uint8_t noise = in.Next();
    for (int r = 0; r < noise % 16; ++r) {
      ledger.Rejected();
      Check(ledger.Stalled() == DumpStall::None);
    }
    const std::uint32_t k = order[i];
    const std::span<const std::uint8_t> block(flash.data() + k * 1024, Share(total, k));
    Check(ledger.Judge(k, block) == DumpVerdict::Store);
    Check(ledger.Stalled() == DumpStall::None || ledger.Complete());
    if (noise >= 128 && !ledger.Complete()) {  // a block sent again: its acknowledgement was lost
      const std::uint32_t again = order[in.Next() % (i + 1)];
      const std::span<const std::uint8_t> copy(flash.data() + again * 1024, Share(total, again));
      Check(ledger.Judge(again, copy) == DumpVerdict::Again);
      Check(ledger.Stalled() == DumpStall::None);
    }
  }
  Check(ledger.Complete());
  Check(ledger.Image().size() == total);
  Check(std::memcmp(ledger.Image().data(), flash.data(), total) == 0);
}

void AnyBlocks(Input in) {
  static std::array<std::span<const std::uint8_t>, kMostKilobytes + 2> longest;
  const std::uint32_t total = (in.Next() << 8 | in.Next()) % (1024 + 200 + 1);
  const std::uint32_t blocks = (total + 1023) / 1024;
  longest.fill({});
  CDumpLedger& ledger = Ledger();
  ledger.Start(total);
  while (!ledger.Complete() && ledger.Stalled() == DumpStall::None && in.left > 0) {
    const std::uint8_t op = in.Next();
    if (op % 4 == 0) {
      ledger.Rejected();
      continue;
    }
    const std::uint32_t address = op % 2 == 0 ? in.Next() % (blocks + 2) : in.Next() << 16 | op;
    const std::size_t length = 1 + (in.Next() << 8 | in.Next()) % 1024;
    const std::span<const std::uint8_t> block = in.Take(length);
    if (block.empty()) break;
    const DumpVerdict verdict = ledger.Judge(address, block);
    if (verdict == DumpVerdict::Conflict) return;
    if (verdict == DumpVerdict::Reject) continue;
    Check(std::uint64_t{address} * 1024 + block.size() <= total);
    Check(std::memcmp(ledger.Image().data() + address * 1024, block.data(), block.size()) == 0);
    Check((verdict == DumpVerdict::Store) == (block.size() > longest[address].size()));
    if (block.size() > longest[address].size()) longest[address] = block;
  }
  if (!ledger.Complete()) return;
  for (std::uint32_t k = 0; k < blocks; ++k) {
    Check(longest[k].size() == Share(total, k));
    Check(std::memcmp(ledger.Image().data() + k * 1024, longest[k].data(), longest[k].size()) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Input in{data + 1, size - 1};
  if (data[0] % 2 == 0)
    LegalDump(in);
  else
    AnyBlocks(in);
  return 0;
}
