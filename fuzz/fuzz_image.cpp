// Any bytes as an image file: validation never reads outside the file nor counts past the block
// table, the fill pass stays inside the table, and what a valid image loads lies inside the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/byte_source.h"
#include "image/image_file.h"
#include "image/upgrade_types.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stb;
  CMemorySource source(std::span<const std::uint8_t>(data, size));
  const int n = ValidateImage(source, kMaxImageNext);
  Require(n >= 0 && n <= kMaxImageBlocks);

  std::array<ImageBlock, kMaxImageBlocks> table{};
  LoadImageBlocks(source, n, table);
  if (n > 0) {
    for (int i = 1; i < n; ++i) {
      // Every header of a valid image lies inside the file.
      Require(std::uint64_t{table[static_cast<std::size_t>(i)].offset} + kBlockHeaderSize <= size);
    }
    // From three blocks on, entry 0 ends at most 128 bytes past block n-2, inside block n-1's
    // header.
    if (n >= 3) Require(std::uint64_t{table[0].offset} + 16 + table[0].length <= size);
    const auto types = BuildUpgradeTypes(table, n);
    Require(!types.empty() && types.back().blockIndex == n);
  }

  // The fill pass on a file that no longer matches its validation must still stay in the table.
  std::array<ImageBlock, kMaxImageBlocks> unchecked{};
  LoadImageBlocks(source, kMaxImageBlocks + 1, unchecked);
  return 0;
}
