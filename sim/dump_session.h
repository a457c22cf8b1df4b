// One "dump" exchange from the receiver's side: which block each 'H' gets, and what the host's
// 9-byte acknowledgement does ('O' moves on, 'E' or anything malformed gets the same block again).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "sim/sim_config.h"

namespace stb::sim {

class DumpSession {
 public:
  // Blocks of 1024 bytes cover the announced total, the last one short when the total is not a
  // whole KiB. The order is the style's, or shuffled when the faults ask.
  DumpSession(std::uint32_t total, const SimFaults& faults, const ReceiverStyle& style,
              std::mt19937_64& rng);

  std::uint32_t Total() const { return m_total; }
  bool Finished() const { return m_position >= m_order.size(); }

  // The block for the next 'H' (address in KiB, length, data or blank marker, CRC-32).
  Bytes NextBlock(const Bytes& flash);
  // Bytes of a block before its data: its address and length.
  static constexpr std::size_t kHeaderBytes = 8;
  std::uint32_t CurrentBlock() const { return m_order[m_position]; }

  enum class Ack { Accepted, Rejected, Malformed };
  // Malformed: a code other than 'O' or 'E', another block's address, or a wrong CRC.
  Ack TakeAck(const std::array<std::uint8_t, 9>& ack);

  // Names the fault applied to the block NextBlock last built, or nothing.
  const char* LastFault() const { return m_lastFault; }

 private:
  std::uint32_t m_total;
  std::vector<std::uint32_t> m_order;
  std::size_t m_position = 0;
  std::optional<unsigned> m_badCrcBlock;
  unsigned m_badCrcLeft = 0;  // sends of that block with a bad CRC still to come
  std::optional<DumpBadLength> m_badLength;
  const char* m_lastFault = nullptr;
};

}  // namespace stb::sim
