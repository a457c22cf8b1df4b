#include "tests/wizard/wizard_samples.h"

#include "image/image_builder.h"

namespace stb::wizard::test {

sim::SimConfig SmallReceiver() {
  sim::SimConfig config;
  config.flashSize = 256 * 1024;
  return config;
}

Timing FastTiming() { return Timing{std::chrono::microseconds(10), 20}; }

std::vector<std::uint8_t> SampleImage() {
  return CImageBuilder()
      .BlockOfSize(0x00FF0000, "loader", 2000, 1)
      .BlockOfSize(ComplementId(0x01, 1), "maincode", 6000, 2)
      .BlockOfSize(ComplementId(0x02, 1), "channels", 1500, 3)
      .BlockOfSize(ComplementId(0x03, 1), "logo", 1000, 4)
      .Build();
}

std::vector<std::uint8_t> LongImage() {
  return CImageBuilder()
      .BlockOfSize(0x00FF0000, "loader", 2000, 1)
      .BlockOfSize(ComplementId(0x01, 1), "maincode", 60000, 2)
      .Build();
}

std::vector<std::uint8_t> SampleImageMoved() {
  return CImageBuilder()
      .BlockOfSize(0x00FF0000, "loader", 2000, 1)
      .BlockOfSize(ComplementId(0x01, 1), "maincode", 6000, 2)
      .Gap(512)
      .BlockOfSize(ComplementId(0x02, 1), "channels", 1500, 3)
      .BlockOfSize(ComplementId(0x03, 1), "logo", 1000, 4)
      .Build();
}

}  // namespace stb::wizard::test
