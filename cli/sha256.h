// SHA-256 of a file, for the results a line controller records (--json): which image was sent,
// which dump was written. Written here so that the tool needs no crypto library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace stb::cli {

class CSha256 {
 public:
  CSha256();
  void Add(std::span<const std::uint8_t> bytes);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> m_state;
  std::array<std::uint8_t, 64> m_buffer{};
  std::size_t m_buffered = 0;
  std::uint64_t m_length = 0;  // bytes added
};

// The digest of a file's bytes; nothing when it can not be read.
std::optional<std::string> FileSha256(const std::string& path);

}  // namespace stb::cli
