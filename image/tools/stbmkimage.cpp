// stbmkimage OUTPUT — writes a believable sample firmware image: a loader, named code and data
// blocks of tens of KiB with deterministic content, each starting on a 4 KiB boundary as flash
// sectors would have them, a settings block without CRC, and a serial-number block that the
// upgrade-type list holds back.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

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

constexpr const char* kUsage = "usage: stbmkimage [-h | --help | --version] [--] OUTPUT\n";
constexpr const char* kHelp =
    "\n"
    "Writes a sample firmware image to OUTPUT (replacing it): a loader, code, fonts, channels\n"
    "without a CRC, a serial-number block and a logo, each block on a 4 KiB boundary. The same\n"
    "bytes every time; `stbflash info OUTPUT` lists them.\n"
    "\n"
    "  OUTPUT      the image file to write\n"
    "  -h, --help  this text\n"
    "  --version   the version of this program\n"
    "  --          ends the options: OUTPUT may then begin with '-'\n"
    "\n"
    "Exit codes: 0 written, 1 OUTPUT could not be written, 2 bad usage.\n";

struct Arguments {
  bool help = false;
  bool version = false;
  std::string output;
};

// The arguments, or nothing (with the reason on the error stream) when they are not usable.
std::optional<Arguments> ParseArguments(int argc, char** argv) {
  Arguments arguments;
  bool options = true;
  bool haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && (argument == "-h" || argument == "--help")) {
      arguments.help = true;
    } else if (options && argument == "--version") {
      arguments.version = true;
    } else if (options && argument.size() > 1 && argument.front() == '-') {
      std::fprintf(stderr, "stbmkimage: unknown option %s\n", argv[i]);
      return std::nullopt;
    } else if (haveOutput) {
      std::fprintf(stderr, "stbmkimage: one OUTPUT only, not also %s\n", argv[i]);
      return std::nullopt;
    } else {
      arguments.output = argument;
      haveOutput = true;
    }
  }
  if (!arguments.help && !arguments.version && !haveOutput) {
    std::fprintf(stderr, "stbmkimage: OUTPUT is missing\n");
    return std::nullopt;
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Arguments> arguments = ParseArguments(argc, argv);
  if (!arguments) {
    std::fprintf(stderr, "%sstbmkimage --help tells more.\n", kUsage);
    return 2;
  }
  if (arguments->help) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (arguments->version) {
    std::printf("%s\n", stb::VersionLine("stbmkimage").c_str());
    return 0;
  }
  stb::CImageBuilder builder;
  std::uint32_t seed = 1;
  for (const SampleBlock& b : kSample) {
    builder.BlockOfSize(b.id, b.name, b.dataLength, seed++);
    const std::uint32_t size = stb::kBlockHeaderSize + b.dataLength;
    builder.Gap((kSector - size % kSector) % kSector);
    if (b.noCrc) builder.NoCrc();
  }
  const std::string& path = arguments->output;
  if (!builder.WriteTo(path)) {
    std::fprintf(stderr, "stbmkimage: can not write %s\n", path.c_str());
    return 1;
  }
  std::printf("stbmkimage: wrote the sample image %s\n", path.c_str());
  return 0;
}
