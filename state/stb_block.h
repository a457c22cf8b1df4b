// One block of the receiver's flash as its "version" reply describes it.
#pragma once

#include <cstdint>

namespace stb {

struct StbBlock {
  std::uint32_t id = 0;
  std::uint32_t length = 0;
  std::uint32_t next = 0;
  std::uint32_t crc = 0;
  char name[16] = {};
  char text2[16] = {};
  char text3[16] = {};
};

}  // namespace stb
