// One block of the flash dump, from its header to the verdict, without any I/O: DumpFlash feeds
// it what the line delivers, it says what to read next, keeps what it stores inside its 1024-byte
// buffer, decides whether the block is accepted, and after a block that failed says how many of
// its bytes the receiver is still sending, so that none of them is read as the next header.
//
// A block announces its flash address in kilobytes and its length (12 to 1024). Its next 12 bytes
// are either the blank marker ("BLANKPCK" and that text's CRC-32: the block is all 0xFF) or the
// start of its data, which is followed by the data's CRC-32; data that merely begins with
// "BLANKPCK" is read on as data. A length outside 12..1024 is damage (no receiver sends it): the
// block is rejected at once and what follows it on the line is unknown.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace stb {

inline constexpr std::uint32_t kDumpBlockMin = 12;
inline constexpr std::uint32_t kDumpBlockMax = 1024;

// The next read for a block: up to count bytes, each within the per-byte allowance, after a 10 ms
// pause when pauseFirst. A caller may hand them over in pieces.
struct DumpRead {
  std::uint32_t count = 0;  // 0: the block is complete
  bool pauseFirst = false;
};

class CDumpBlockReader {
 public:
  void Start(std::uint32_t address, std::uint32_t length);
  DumpRead Next() const;
  // Bytes of the read Next() asked for, all or the first of them.
  void Take(std::span<const std::uint8_t> bytes);
  // The next byte did not come within its allowance: the block is rejected, and the line has been
  // quiet since.
  void Missing();
  // The next byte came with a parity or framing error (and is gone from the line): the block is
  // rejected.
  void Damaged();

  bool Done() const { return m_stage == Stage::Done; }
  bool Accepted() const;
  bool Blank() const { return m_blank; }
  std::uint32_t Address() const { return m_address; }
  std::uint32_t Length() const { return m_length; }
  // File offset of the block: its address in kilobytes.
  std::uint64_t Offset() const { return std::uint64_t{m_address} * 1024; }
  // The bytes to store once accepted (0xFF for a blank block); empty otherwise.
  std::span<const std::uint8_t> Data() const;
  // Once done: how many bytes of this block the receiver is still sending (0 when all came, or
  // when the line has been quiet for a byte's allowance), or nothing when that can not be told
  // (a length out of range, damage before the form of the block was clear).
  std::optional<std::uint32_t> LeftOnTheLine() const;

 private:
  enum class Stage { Head, Body, Crc, Done };
  enum class Form { Unknown, Blank, Data };
  void TakeByte(std::uint8_t byte);
  void TakeHeadByte(std::uint8_t byte);
  Form KnownForm() const;
  void Finish(bool accepted);

  Stage m_stage = Stage::Done;
  std::uint32_t m_address = 0;
  std::uint32_t m_length = 0;
  std::uint32_t m_received = 0;  // bytes of head and data in m_buffer
  std::uint32_t m_crcBytes = 0;
  std::uint32_t m_consumed = 0;  // bytes taken off the line after the header, damaged ones too
  bool m_accepted = false;
  bool m_blank = false;
  bool m_quiet = false;       // ended by a byte that did not come
  bool m_lengthFits = false;  // 12..1024
  std::array<std::uint8_t, 4> m_crc{};
  std::array<std::uint8_t, kDumpBlockMax> m_buffer{};
};

// The 9-byte answer to a block: 'O' or 'E', the address as received, and the CRC-32 of both.
std::array<std::uint8_t, 9> DumpAck(bool accepted, std::uint32_t address);

// The dump's percent after a block ending at end: end ÷ (total ÷ 100), at most 100. A total below
// 100 shows 0 until the end is reached and then 100.
int DumpPercent(std::uint64_t end, std::uint32_t total);

}  // namespace stb
