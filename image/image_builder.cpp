#include "image/image_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "base/big_endian.h"
#include "image/crc32.h"
#include "image/image_block.h"
#include "image/image_file.h"

namespace stb {

std::vector<std::uint8_t> PseudoRandomBytes(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(count);
  std::uint32_t x = seed != 0 ? seed : 0x9E3779B9u;  // xorshift32 never leaves 0
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

CImageBuilder& CImageBuilder::Block(std::uint32_t id, std::string name,
                                    std::vector<std::uint8_t> data) {
  PendingBlock block;
  block.id = id;
  block.name = std::move(name);
  block.data = std::move(data);
  m_blocks.push_back(std::move(block));
  return *this;
}

CImageBuilder& CImageBuilder::BlockOfSize(std::uint32_t id, std::string name,
                                          std::uint32_t dataLength, std::uint32_t seed) {
  return Block(id, std::move(name), PseudoRandomBytes(dataLength, seed));
}

CImageBuilder::PendingBlock& CImageBuilder::Last() {
  if (m_blocks.empty()) throw std::logic_error("CImageBuilder: no block to modify");
  return m_blocks.back();
}

CImageBuilder& CImageBuilder::Next(std::uint32_t next) {
  Last().next = next;
  return *this;
}
CImageBuilder& CImageBuilder::Gap(std::uint32_t bytes) {
  Last().gap = bytes;
  return *this;
}
CImageBuilder& CImageBuilder::Length(std::uint32_t length) {
  Last().length = length;
  return *this;
}
CImageBuilder& CImageBuilder::NoCrc() {
  Last().noCrc = true;
  return *this;
}
CImageBuilder& CImageBuilder::WrongCrc() {
  Last().wrongCrc = true;
  return *this;
}

CImageBuilder& CImageBuilder::Trailing(std::vector<std::uint8_t> bytes) {
  m_trailing.insert(m_trailing.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<std::uint8_t> CImageBuilder::Build() const {
  std::vector<std::uint8_t> out;
  std::vector<std::size_t> starts;
  std::vector<std::uint32_t> lengths;
  std::size_t start = 0;
  for (std::size_t i = 0; i < m_blocks.size(); ++i) {
    const PendingBlock& b = m_blocks[i];
    const bool last = i + 1 == m_blocks.size();
    const std::size_t size = kBlockHeaderSize + b.data.size();
    const std::uint32_t length = b.length.value_or(static_cast<std::uint32_t>(size - 16));
    const std::uint32_t next =
        b.next.value_or(last ? 0u : static_cast<std::uint32_t>(size + b.gap));

    // Gaps between blocks read as erased flash.
    if (out.size() < start + size) out.resize(start + size, 0xFF);
    std::uint8_t* head = out.data() + start;
    std::fill(head, head + kBlockHeaderSize, 0);
    StoreBe32(head, b.id);
    StoreBe32(head + 4, length);
    StoreBe32(head + 8, next);
    std::copy_n(b.name.begin(), std::min<std::size_t>(b.name.size(), kBlockNameSize), head + 16);
    std::copy(b.data.begin(), b.data.end(), head + kBlockHeaderSize);
    starts.push_back(start);
    lengths.push_back(length);
    // An explicit `next` of 0 before the last block ends the chain; the blocks after it are still
    // written, directly behind.
    start += next != 0 ? next : size;
  }
  out.insert(out.end(), m_trailing.begin(), m_trailing.end());

  // Checksums last, over the file as written, so that a `length` reaching past the block's own
  // bytes covers what really follows it (and stops at the end of the file).
  for (std::size_t i = 0; i < m_blocks.size(); ++i) {
    const PendingBlock& b = m_blocks[i];
    std::uint8_t* head = out.data() + starts[i];
    std::uint32_t crc = kNoCrcMarker;
    if (!b.noCrc) {
      const std::size_t from = starts[i] + 16;
      const std::size_t count = std::min<std::size_t>(lengths[i], out.size() - from);
      crc = Crc32Of(out.data() + from, static_cast<std::int32_t>(count));
      if (b.wrongCrc) crc ^= 1u;
    }
    StoreBe32(head + 12, crc);
  }
  return out;
}

bool CImageBuilder::WriteTo(const std::string& path) const {
  const std::vector<std::uint8_t> bytes = Build();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

}  // namespace stb
