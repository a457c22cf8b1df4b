// The receiver's working memory for a new flash image: "address" fills it with a copy of the flash
// and sets the write cursor, "move" and "transfer" write at the cursor, "burn" writes it to flash.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/sim_config.h"

namespace stb::sim {

class StagingMemory {
 public:
  // A fresh copy of the flash; the cursor at `cursor`; no block moved yet.
  void Start(const Bytes& flash, std::uint32_t cursor);
  void Drop();
  bool Active() const { return m_active; }

  std::uint64_t Cursor() const { return m_cursor; }
  // True when count bytes from the cursor stay inside the flash.
  bool Fits(std::uint64_t count) const;

  // Copies size bytes (the block's length + 16 when size is 0) of the first block of the flash's
  // chain with this id that has not been moved yet to the cursor, and advances the cursor by that.
  // False, with nothing changed, when there is no such block or the bytes do not fit.
  bool Move(const Bytes& flash, std::uint32_t id, std::uint32_t size);

  // Writes at cursor + offset; the caller has checked Fits for the whole transfer.
  void Write(std::uint64_t offset, const std::uint8_t* data, std::size_t count);
  void Advance(std::uint64_t count) { m_cursor += count; }

  const Bytes& Content() const { return m_content; }

 private:
  Bytes m_content;
  std::uint64_t m_cursor = 0;
  std::vector<std::uint32_t> m_movedOffsets;  // chain blocks already moved, by flash offset
  bool m_active = false;
};

}  // namespace stb::sim
