// What the wizard's tests on every window system run with: the sample images and the short timing.
#pragma once

#include <cstdint>
#include <vector>

#include "base/run_control.h"

namespace stb::wizard::test {

// Polls of the usual length, pauses of the protocol and the wizard 20 times shorter.
Timing FastTiming();

// The bytes of the sample image: "loader", "maincode", "channels", "logo" (about 10 KiB).
std::vector<std::uint8_t> SampleImage();
// The same blocks, but "channels" starts 512 bytes further on: a receiver holding this has the
// sample's block count and another block list.
std::vector<std::uint8_t> SampleImageMoved();

}  // namespace stb::wizard::test
