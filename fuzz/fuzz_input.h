// What the property fuzzers share: a check that stops the run where a property fails (the fuzzer
// then keeps the input), and the input read as a stream of bytes that gives 0 once it is used up.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace stb::fuzz {

inline void Check(bool holds) {
  if (!holds) std::abort();
}

struct Input {
  const std::uint8_t* data;
  std::size_t left;
  std::uint8_t Next() {
    if (left == 0) return 0;
    --left;
    return *data++;
  }
  std::span<const std::uint8_t> Take(std::size_t n) {
    n = std::min(n, left);
    const std::span<const std::uint8_t> taken(data, n);
    data += n, left -= n;
    return taken;
  }
};

}  // namespace stb::fuzz
