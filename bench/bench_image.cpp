// bench_image: CRC-32 throughput over data frames and large buffers, and the validation of a
// 2 MiB image (eight blocks of 256 KiB) read from memory and from a file. Figures are printed as
// bytes per second; nothing is asserted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/byte_source.h"
#include "image/crc32.h"
#include "image/image_builder.h"
#include "image/image_file.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<std::uint8_t> TwoMegabyteImage() {
  stb::CImageBuilder builder;
  const std::uint32_t data = 256 * 1024 - stb::kBlockHeaderSize;
  builder.BlockOfSize(0x00FF0001u, "loader", data, 1);
  for (std::uint8_t i = 1; i < 8; ++i)
    builder.BlockOfSize(stb::ComplementId(i, 1), "block" + std::to_string(i), data, i + 1u);
  return builder.Build();
}

void BM_CrcUpdate(benchmark::State& state) {
  stb::CrcMakeTable();
  const auto bytes = stb::PseudoRandomBytes(static_cast<std::size_t>(state.range(0)), 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        stb::CrcUpdate(stb::kCrcInit, bytes.data(), static_cast<std::int32_t>(bytes.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcUpdate)->Arg(1024)->Arg(1 << 20);

void BM_ValidateFromMemory(benchmark::State& state) {
  const auto image = TwoMegabyteImage();
  for (auto _ : state) {
    stb::CMemorySource source(image);
    if (stb::ValidateImage(source, stb::kMaxImageNext) != 8) state.SkipWithError("image refused");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_ValidateFromMemory)->Unit(benchmark::kMillisecond);

void BM_ValidateFromFile(benchmark::State& state) {
  const auto image = TwoMegabyteImage();
  const stb::test::TempFolder folder("bench_image");
  const std::string path = folder.Path("image.bin");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(image.data(), 1, image.size(), f) != image.size()) {
      if (f != nullptr) std::fclose(f);
      state.SkipWithError("can not write the image file");
      return;
    }
    std::fclose(f);
  }
  for (auto _ : state) {
    if (stb::ValidateImage(path, stb::kMaxImageNext) != 8) state.SkipWithError("image refused");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_ValidateFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
