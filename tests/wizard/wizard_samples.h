// What the wizard's tests on every window system run with: the sample images and the short timing.
#pragma once

#include <cstdint>
#include <vector>

#include "base/run_control.h"
#include "sim/sim_config.h"

namespace stb::wizard::test {

// A small receiver: 256 KiB of erased flash, answering at once.
sim::SimConfig SmallReceiver();

// Polls of the usual length, pauses of the protocol and the wizard 20 times shorter.
Timing FastTiming();

// The bytes of the sample image: "loader", "maincode", "channels", "logo" (about 10 KiB).
std::vector<std::uint8_t> SampleImage();
// A loader and 60 KB of "maincode": a transfer on a paced line lasts seconds.
std::vector<std::uint8_t> LongImage();
// The same blocks as the sample, but "channels" starts 512 bytes further on: a receiver holding
// this has the sample's block count and another block list.
std::vector<std::uint8_t> SampleImageMoved();

}  // namespace stb::wizard::test
