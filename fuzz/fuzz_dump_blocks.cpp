// The dump's block loop fed from the fuzz input as the line: a 4-byte total, then per block an
// 8-byte header and whatever the block reader asks for. Accepted blocks are stored in a sparse
// image, as the dump file would hold them, when the dump's ledger says so; the loop ends like the
// dump does (every kilobyte below the total held, a conflict, no progress), or when the line runs
// dry.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>

#include "base/big_endian.h"
#include "image/crc32.h"
#include "protocol/dump_block.h"
#include "protocol/dump_ledger.h"

using namespace stb;

namespace {

struct Line {
  const std::uint8_t* data;
  std::size_t left;
  bool Take(std::size_t n, const std::uint8_t*& out) {
    if (n > left) return false;
    out = data;
    data += n, left -= n;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CrcMakeTable();
  Line line{data, size};
  const std::uint8_t* field = nullptr;
  if (!line.Take(4, field)) return 0;
  // Small totals keep the loop short; the 32-bit range is still reached through the addresses.
  const std::uint32_t total = LoadBe32(field) & 0x3FFFFF;
  if (!IsDumpTotal(total)) return 0;
  std::map<std::uint64_t, std::uint8_t> image;
  CDumpLedger ledger;
  ledger.Start(total);
  CDumpBlockReader reader;
  while (!ledger.Complete() && !ledger.Stalled()) {
    const std::uint8_t* header = nullptr;
    if (!line.Take(8, header)) return 0;
    reader.Start(LoadBe32(header), LoadBe32(header + 4));
    for (DumpRead read = reader.Next(); read.count > 0; read = reader.Next()) {
      if (!read.perByte && read.count != 4) std::abort();
      // Per-byte runs come in pieces of up to 1024, as DumpFlash reads them.
      std::size_t n = read.perByte ? std::min<std::size_t>(read.count, 1024) : read.count;
      const std::uint8_t* bytes = nullptr;
      if (line.Take(n, bytes)) {
        reader.Take(std::span(bytes, n));
        continue;
      }
      const std::size_t left = line.left;
      if (read.perByte && line.Take(left, bytes)) reader.Take(std::span(bytes, left));
      reader.Missing();
    }
    if (!reader.Done()) std::abort();
    const auto stored = reader.Data();
    if (reader.Accepted()) {
      if (stored.size() < kDumpBlockMin || stored.size() > kDumpBlockMax) std::abort();
      if (reader.Offset() + stored.size() > (std::uint64_t{1} << 32)) std::abort();
      const DumpVerdict verdict = ledger.Judge(reader.Address(), stored);
      if (verdict == DumpVerdict::Conflict) return 0;
      // What is written lies inside the total, a whole kilobyte.
      if (verdict == DumpVerdict::Store) {
        if (reader.Offset() + stored.size() > total || stored.size() != 1024) std::abort();
        for (std::size_t i = 0; i < stored.size() && image.size() < 4096; ++i)
          image[reader.Offset() + i] = stored[i];
      }
      if (DumpPercent(reader.Offset() + stored.size(), total) > 100) std::abort();
    } else if (!stored.empty()) {
      std::abort();
    } else {
      ledger.Rejected();
    }
    const auto ack = DumpAck(reader.Accepted(), reader.Address());
    if (LoadBe32(ack.data() + 1) != reader.Address()) std::abort();
  }
  return 0;
}
