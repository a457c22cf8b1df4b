// Builds firmware image files: for tests, the simulated receiver, the benchmarks and the sample
// image. Blocks go in chain order; by default each carries a correct CRC, `length` covers its
// name field and data, and `next` points just past it (0 for the last). Modifiers change the
// block added last, so that broken files can be made on purpose.
//
//   auto bytes = CImageBuilder()
//                    .Block(0x00FF0000, "loader", data)
//                    .BlockOfSize(ComplementId(0x01, 1), "maincode", 40000).Gap(256)
//                    .BlockOfSize(ComplementId(0x05, 1), "serial", 64).NoCrc()
//                    .Build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stb {

// An id whose second byte is the ones' complement of its first, as every block after the first
// needs: ComplementId(0x05, 1) is 0x05FA0001.
constexpr std::uint32_t ComplementId(std::uint8_t first, std::uint16_t low) {
  return (std::uint32_t{first} << 24) | (std::uint32_t{static_cast<std::uint8_t>(~first)} << 16) |
         low;
}

// Deterministic filler: the same seed gives the same bytes on every machine.
std::vector<std::uint8_t> PseudoRandomBytes(std::size_t count, std::uint32_t seed);

class CImageBuilder {
 public:
  // Appends a block; data are the bytes after its 128-byte header. A name of 112 bytes or more
  // fills the whole name field and has no terminating zero.
  CImageBuilder& Block(std::uint32_t id, std::string name, std::vector<std::uint8_t> data = {});
  // Appends a block of dataLength pseudo-random bytes after its header.
  CImageBuilder& BlockOfSize(std::uint32_t id, std::string name, std::uint32_t dataLength,
                             std::uint32_t seed = 1);

  // For the block added last:
  CImageBuilder& Next(std::uint32_t next);  // this `next`; the following block starts there
  CImageBuilder& Gap(
      std::uint32_t bytes);  // computed `next` leaves bytes of 0xFF before the following block
  CImageBuilder& Length(std::uint32_t length);  // this header `length` (the CRC covers it)
  CImageBuilder& NoCrc();                       // crc field "NCRC"
  CImageBuilder& WrongCrc();                    // crc field off by one bit

  // Bytes after the last block.
  CImageBuilder& Trailing(std::vector<std::uint8_t> bytes);

  std::vector<std::uint8_t> Build() const;
  // Writes Build() to path; false when the file can't be written whole.
  bool WriteTo(const std::string& path) const;

 private:
  struct PendingBlock {
    std::uint32_t id = 0;
    std::string name;
    std::vector<std::uint8_t> data;
    std::optional<std::uint32_t> next;
    std::optional<std::uint32_t> length;
    std::uint32_t gap = 0;
    bool noCrc = false;
    bool wrongCrc = false;
  };
  PendingBlock& Last();
  std::vector<PendingBlock> m_blocks;
  std::vector<std::uint8_t> m_trailing;
};

}  // namespace stb
