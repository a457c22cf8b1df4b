#include "image/image_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/big_endian.h"
#include "base/file.h"
#include "image/crc32.h"

namespace stb {
namespace {

// The part of a header that validation reads: the first 16 bytes.
struct ChainHeader {
  std::uint32_t id;
  std::uint32_t length;
  std::uint32_t next;
  std::uint32_t crc;
};

ChainHeader DecodeChainHeader(const std::uint8_t* p) {
  return {LoadBe32(p), LoadBe32(p + 4), LoadBe32(p + 8), LoadBe32(p + 12)};
}

// Every block after the first carries an id whose second byte is the ones' complement of its first.
bool IdBytesComplement(std::uint32_t id) { return (id >> 24) + ((id >> 16) & 0xFFu) == 255u; }

// The CRC of `length` bytes from `start`, read in pieces of at most 1024 bytes into one buffer so
// that no block is ever held whole. Nothing when the source ends early.
std::optional<std::uint32_t> CrcOfRange(IByteSource& source, std::uint64_t start,
                                        std::uint32_t length) {
  std::array<std::uint8_t, 1024> piece;
  std::uint32_t crc = kCrcInit;
  std::uint64_t pos = start;
  std::uint32_t left = length;
  while (left > 0) {
    const std::uint32_t count = std::min<std::uint32_t>(left, piece.size());
    if (source.ReadAt(pos, piece.data(), count) != count) return std::nullopt;
    crc = CrcUpdate(crc, piece.data(), static_cast<std::int32_t>(count));
    pos += count;
    left -= count;
  }
  return crc;
}

}  // namespace

int ValidateImage(IByteSource& source, std::uint32_t maxNext) {
  CrcMakeTable();
  const std::optional<std::uint64_t> fileLength = source.Length();
  if (!fileLength) return 0;
  // Offsets and sums are 64-bit: a large `length` or `next` must never wrap round into a false
  // "inside the file".
  const std::uint64_t end = *fileLength;
  std::uint64_t start = 0;
  int count = 0;
  for (;;) {
    // The block table holds kMaxImageBlocks entries; a longer chain is refused as an illegal
    // format rather than written past the table.
    if (count == kMaxImageBlocks) return 0;
    // Every block's whole header lies inside the file, the last block's too.
    if (start + kBlockHeaderSize > end) return 0;
    std::array<std::uint8_t, 16> head;
    if (source.ReadAt(start, head.data(), head.size()) != head.size()) return 0;
    const ChainHeader h = DecodeChainHeader(head.data());

    if (count > 0 && !IdBytesComplement(h.id)) return 0;
    if (h.next > maxNext) return 0;
    // A block ends at or before the start of the next; the last block (next 0) has no such bound.
    if (h.next != 0 && 16ull + h.length > h.next) return 0;
    // An "NCRC" block opts out of the check whole, its length against the file's included.
    if (h.crc != kNoCrcMarker) {
      if (start + 16 + h.length > end) return 0;
      const std::optional<std::uint32_t> crc = CrcOfRange(source, start + 16, h.length);
      if (!crc || *crc != h.crc) return 0;
    }
    ++count;
    if (h.next == 0) return count;
    start += h.next;
  }
}

int ValidateImage(const std::string& path, std::uint32_t maxNext) {
  CFile file;
  if (!file.OpenRead(path)) return 0;
  CFileSource source(file);
  return ValidateImage(source, maxNext);
}

void LoadImageBlocks(IByteSource& source, int n, std::span<ImageBlock> table) {
  n = std::min<int>(n, static_cast<int>(table.size()));
  if (n <= 0) return;  // no block: the table is left alone
  std::uint64_t pos = 0;
  std::uint32_t firstLength = 0;
  for (int i = 0; i < n; ++i) {
    std::array<std::uint8_t, kBlockHeaderSize> head;
    if (source.ReadAt(pos, head.data(), head.size()) != head.size()) return;
    const ChainHeader h = DecodeChainHeader(head.data());
    ImageBlock& entry = table[static_cast<std::size_t>(i)];
    entry.id = h.id;
    entry.next = h.next;
    entry.crc = h.crc;
    if (i == 0) {
      entry.length = 0;
      entry.offset = 0;
      entry.name = "allcode";
      firstLength = h.length;
    } else {
      const ImageBlock& before = table[static_cast<std::size_t>(i) - 1];
      const auto* name = reinterpret_cast<const char*>(head.data() + 16);
      entry.length = h.length;
      entry.offset = before.offset + before.next;
      entry.name.assign(name, std::find(name, name + kBlockNameSize, '\0'));
    }
    if (h.next == 0) break;
    pos += h.next;
  }

  // Entry 0 is what the receiver keeps as its whole code. From two blocks on it starts at block 1
  // and reaches 128 bytes past the end of block n-2 (through block n-1's header when that block
  // follows directly); E is read with the values it holds at this moment, so for two blocks E is
  // entry 0 itself and the length comes out as 128.
  ImageBlock& all = table[0];
  if (n == 1) {
    // A one-block image has no block n-2: entry 0 is the single block itself, so a plan for it
    // sends that block whole.
    all.offset = 0;
    all.length = firstLength;
  } else {
    all.offset = all.next;
    const ImageBlock& e = table[static_cast<std::size_t>(n) - 2];
    all.length = e.offset + e.length + kBlockHeaderSize - all.next;
  }
}

void LoadImageBlocks(const std::string& path, int n, std::span<ImageBlock> table) {
  CFile file;
  if (!file.OpenRead(path)) return;
  CFileSource source(file);
  LoadImageBlocks(source, n, table);
}

}  // namespace stb
