// One step of the upgrade plan: keep a receiver block ("move") or send an image block ("transfer").
#pragma once

#include <cstdint>

namespace stb {

inline constexpr int kStepMove = 1;
inline constexpr int kStepTransfer = 2;

struct PlanStep {
  int kind = 0;            // kStepMove or kStepTransfer
  int index = 0;           // receiver block index (move) or image block index (transfer)
  std::uint32_t size = 0;  // flash bytes the step occupies; 0 means the block's length + 16

  bool operator==(const PlanStep&) const = default;
};

}  // namespace stb
