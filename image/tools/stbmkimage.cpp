// stbmkimage OUTPUT — writes a believable sample firmware image: a loader, named code and data
// blocks of tens of KiB with deterministic content, each starting on a 4 KiB boundary as flash
// sectors would have them, a settings block without CRC, and a serial-number block that the
// upgrade-type list holds back.
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/version.h"
#include "image/image_block.h"
#include "image/image_builder.h"

namespace {

struct SampleBlock {
  std::uint32_t id;
  const char* name;
  std::uint32_t dataLength;  // bytes after the 128-byte header
  bool noCrc;
};

constexpr std::uint32_t kSector = 0x1000;

constexpr SampleBlock kSample[] = {
    {0x00FF0001u, "loader", 0x2000 - 128, false},
    {stb::ComplementId(0x01, 0x0001), "maincode", 48 * 1024, false},
    {stb::ComplementId(0x02, 0x0001), "fonts", 20 * 1024, false},
    {stb::ComplementId(0x03, 0x0001), "channels", 16 * 1024, true},
    {stb::ComplementId(0x05, 0x0001), "serial", 1024, false},
    {stb::ComplementId(0x04, 0x0001), "logo", 12 * 1024, false},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("%s\n", stb::VersionLine("stbmkimage").c_str());
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: stbmkimage OUTPUT\n");
    return 2;
  }
  stb::CImageBuilder builder;
  std::uint32_t seed = 1;
  for (const SampleBlock& b : kSample) {
    builder.BlockOfSize(b.id, b.name, b.dataLength, seed++);
    const std::uint32_t size = stb::kBlockHeaderSize + b.dataLength;
    builder.Gap((kSector - size % kSector) % kSector);
    if (b.noCrc) builder.NoCrc();
  }
  const std::string path = argv[1];
  if (!builder.WriteTo(path)) {
    std::fprintf(stderr, "stbmkimage: can not write %s\n", path.c_str());
    return 1;
  }
  std::printf("stbmkimage: wrote the sample image %s\n", path.c_str());
  return 0;
}
