// Where image bytes come from: a file opened by path, or a buffer already in memory. Validation and
// the fill pass read through this seam only, so the same code serves the source page, the command
// line and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/file.h"

namespace stb {

class IByteSource {
 public:
  virtual ~IByteSource() = default;
  // Total number of bytes, or nothing when it can't be told.
  virtual std::optional<std::uint64_t> Length() = 0;
  // Reads up to count bytes starting at offset; returns how many were read (fewer at the end).
  virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

// Reads an open file; the caller opens and closes it.
class CFileSource final : public IByteSource {
 public:
  explicit CFileSource(CFile& file) : m_file(file) {}
  std::optional<std::uint64_t> Length() override { return m_file.Length(); }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override;

 private:
  CFile& m_file;
  // Where the file stands after the last read, so that consecutive reads skip the seek.
  std::optional<std::uint64_t> m_pos;
};

// Reads a buffer that outlives the source.
class CMemorySource final : public IByteSource {
 public:
  explicit CMemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  std::optional<std::uint64_t> Length() override { return m_bytes.size(); }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override;

 private:
  std::span<const std::uint8_t> m_bytes;
};

}  // namespace stb
