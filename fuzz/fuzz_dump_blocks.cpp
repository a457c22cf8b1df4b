// The dump's block loop fed from the fuzz input as the line: a 2-byte total (up to 16 KiB), then
// per block an 8-byte header and whatever the block reader asks for, handed over in pieces as
// DumpFlash reads them; the line running dry is a byte that does not come. The blocks the reader
// accepts go to the ledger, as in DumpFlash, until the dump is complete, ends in a conflict or
// stalls. Properties: what the ledger takes lies inside the total and agrees with what it holds;
// a complete dump holds, for every kilobyte, exactly the bytes of the longest block accepted for
// it; a failed block says how much of it is still on the line within the block's own size.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "base/big_endian.h"
#include "image/crc32.h"
#include "protocol/dump_block.h"
#include "protocol/dump_ledger.h"

using namespace stb;

namespace {

constexpr std::uint32_t kMostKilobytes = 16;

struct Line {
  const std::uint8_t* data;
  std::size_t left;
  std::span<const std::uint8_t> Take(std::size_t n) {
    n = std::min(n, left);
    const std::span<const std::uint8_t> taken(data, n);
    data += n, left -= n;
    return taken;
  }
};

// The longest block accepted for each kilobyte, as received.
std::array<std::array<std::uint8_t, 1024>, kMostKilobytes> g_received;
std::array<std::size_t, kMostKilobytes> g_receivedLength;

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CrcMakeTable();
  static CDumpLedger ledger;
  static CDumpBlockReader reader;
  Line line{data, size};
  const auto totalField = line.Take(2);
  if (totalField.size() < 2) return 0;
  const std::uint32_t total = (totalField[0] << 8 | totalField[1]) % (kMostKilobytes * 1024 + 1);
  ledger.Start(total);
  g_receivedLength.fill(0);
  while (!ledger.Complete()) {
    const auto header = line.Take(8);
    if (header.size() < 8) return 0;  // no header: the dump fails
    reader.Start(LoadBe32(header.data()), LoadBe32(header.data() + 4));
    for (DumpRead read = reader.Next(); read.count > 0; read = reader.Next()) {
      // Pieces of up to 100 bytes, the way a read finds them queued.
      const auto piece = line.Take(std::min<std::size_t>(read.count, 100));
      reader.Take(piece);
      if (piece.size() < std::min<std::size_t>(read.count, 100)) reader.Missing();
    }
    Check(reader.Done());
    if (!reader.Accepted()) {
      Check(reader.Data().empty());
      const auto left = reader.LeftOnTheLine();
      Check(!left || *left <= reader.Length() + 4);
      ledger.Rejected();
    } else {
      const auto block = reader.Data();
      Check(block.size() >= kDumpBlockMin && block.size() <= kDumpBlockMax);
      const DumpVerdict verdict = ledger.Judge(reader.Address(), block);
      if (verdict == DumpVerdict::Conflict) return 0;
      if (verdict != DumpVerdict::Reject) {
        Check(reader.Offset() + block.size() <= total);
        Check(std::memcmp(ledger.Image().data() + reader.Offset(), block.data(), block.size()) ==
              0);
        const std::uint32_t k = reader.Address();
        if (block.size() > g_receivedLength[k]) {
          std::copy(block.begin(), block.end(), g_received[k].begin());
          g_receivedLength[k] = block.size();
        }
      }
    }
    const auto ack = DumpAck(reader.Accepted(), reader.Address());
    Check(LoadBe32(ack.data() + 1) == reader.Address());
    if (!ledger.Complete() && ledger.Stalled() != DumpStall::None) return 0;
  }
  // Complete: every kilobyte is the longest block received for it, whole.
  const auto image = ledger.Image();
  Check(image.size() == total);
  for (std::uint32_t k = 0; k * 1024 < total; ++k) {
    const std::size_t share = std::min<std::size_t>(1024, total - k * 1024);
    Check(g_receivedLength[k] == share);
    Check(std::memcmp(image.data() + k * 1024, g_received[k].data(), share) == 0);
  }
  return 0;
}
