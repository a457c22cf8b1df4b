#include "sim/staging_memory.h"

#include <algorithm>

#include "sim/flash_layout.h"

namespace stb::sim {

void StagingMemory::Start(const Bytes& flash, std::uint32_t cursor) {
  m_content = flash;
  m_cursor = cursor;
  m_movedOffsets.clear();
  m_active = true;
}

void StagingMemory::Drop() {
  m_content.clear();
  m_content.shrink_to_fit();
  m_cursor = 0;
  m_movedOffsets.clear();
  m_active = false;
}

bool StagingMemory::Fits(std::uint64_t count) const {
  return m_cursor <= m_content.size() && count <= m_content.size() - m_cursor;
}

bool StagingMemory::Move(const Bytes& flash, std::uint32_t id, std::uint32_t size) {
  for (const ChainBlock& block : WalkChain(flash)) {
    const bool moved = std::find(m_movedOffsets.begin(), m_movedOffsets.end(), block.offset) !=
                       m_movedOffsets.end();
    if (block.id != id || moved) {
      continue;
    }
    const std::uint64_t count = size != 0 ? size : std::uint64_t{block.length} + 16;
    if (block.offset + count > flash.size() || !Fits(count)) {
      return false;
    }
    Write(0, flash.data() + block.offset, static_cast<std::size_t>(count));
    m_cursor += count;
    m_movedOffsets.push_back(block.offset);
    return true;
  }
  return false;
}

void StagingMemory::Write(std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
  std::copy_n(data, count, m_content.begin() + static_cast<std::ptrdiff_t>(m_cursor + offset));
}

}  // namespace stb::sim
