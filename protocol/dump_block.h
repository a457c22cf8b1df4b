// One block of the flash dump, from its header to the verdict, without any I/O: DumpFlash feeds
// it what the line delivers, it says what to read next, keeps what it stores inside its 1024-byte
// buffer, and decides whether the block is accepted.
//
// A block announces its flash address in kilobytes and its length. Its next 12 bytes are either
// the blank marker ("BLANKPCK" and that text's CRC-32: the block is all 0xFF) or the start of its
// data, which is followed by the data's CRC-32. A length outside 12..1024 cannot be stored: such a
// block is read off the line (up to 12 bytes, or the announced length plus its CRC when that is at
// most 64 KiB, stopping at the first byte that does not come) and rejected, so the next block is
// read in step. A block that would end beyond the 32-bit flash space is rejected too.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace stb {

inline constexpr std::uint32_t kDumpBlockMin = 12;
inline constexpr std::uint32_t kDumpBlockMax = 1024;
inline constexpr std::uint32_t kDumpDiscardMax = 0x10000;

// The next read for a block: up to count bytes, after a 10 ms pause when pauseFirst. Data bytes
// come perByte: a caller may take them in pieces; the CRC is taken as 4 bytes at once.
struct DumpRead {
  std::uint32_t count = 0;  // 0: the block is complete
  bool perByte = false;
  bool pauseFirst = false;
};

class CDumpBlockReader {
 public:
  void Start(std::uint32_t address, std::uint32_t length);
  DumpRead Next() const;
  // Bytes of the read Next() asked for: all of them, or for a perByte read the first of them.
  void Take(std::span<const std::uint8_t> bytes);
  // The rest of the read Next() asked for did not arrive: the block is rejected and nothing more
  // is read.
  void Missing();

  bool Done() const { return m_stage == Stage::Done; }
  bool Accepted() const;
  bool Blank() const { return m_blank; }
  std::uint32_t Address() const { return m_address; }
  // File offset of the block: its address in kilobytes.
  std::uint64_t Offset() const { return std::uint64_t{m_address} * 1024; }
  // The bytes to store once accepted (0xFF for a blank block); empty otherwise.
  std::span<const std::uint8_t> Data() const;

 private:
  enum class Stage { Discard, Head, Body, Crc, Done };
  void TakeHeadByte(std::uint8_t byte);
  void TakeByte(std::uint8_t byte);
  void Finish(bool accepted);

  Stage m_stage = Stage::Done;
  std::uint32_t m_address = 0;
  std::uint32_t m_length = 0;
  std::uint32_t m_received = 0;
  std::uint32_t m_discardLeft = 0;
  bool m_accepted = false;
  bool m_blank = false;
  std::array<std::uint8_t, kDumpBlockMax> m_buffer{};
};

// The 9-byte answer to a block: 'O' or 'E', the address as received, and the CRC-32 of both.
std::array<std::uint8_t, 9> DumpAck(bool accepted, std::uint32_t address);

// The dump's percent after a block ending at end: end ÷ (total ÷ 100), at most 100. A total below
// 100 shows 0 until the end is reached and then 100.
int DumpPercent(std::uint64_t end, std::uint32_t total);

}  // namespace stb
