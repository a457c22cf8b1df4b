// The parts of the command line that need no receiver: PORT arguments, dump file names per
// station, and the plain progress lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <variant>

#include "cli/port_argument.h"
#include "cli/progress_display.h"

namespace stb::cli {
namespace {

TEST(PortArgument, DevicePathOrPositionInTheList) {
  const std::vector<SerialPortEntry> found = {{"/dev/ttyS0", "built-in"},
                                              {"/dev/ttyUSB0", "usb-FTDI"}};
  struct Case {
    std::string argument;
    std::string device;  // empty: refused
    std::string fileTag;
  };
  const std::vector<Case> cases = {
      {"/dev/pts/7", "/dev/pts/7", "7"},
      {"COM12", "COM12", "COM12"},
      {"1", "/dev/ttyUSB0", "1"},
      {"0", "/dev/ttyS0", "0"},
      {"2", "", ""},
      {"", "", ""},
      {"99999999999999999999", "", ""},
  };
  for (const Case& c : cases) {
    const auto resolved = ResolvePort(c.argument, found);
    if (c.device.empty()) {
      EXPECT_TRUE(std::holds_alternative<std::string>(resolved)) << c.argument;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<PortChoice>(resolved)) << c.argument;
    EXPECT_EQ(std::get<PortChoice>(resolved).device, c.device);
    EXPECT_EQ(std::get<PortChoice>(resolved).fileTag, c.fileTag);
  }
}

TEST(PortArgument, TagGoesBeforeTheExtension) {
  EXPECT_EQ(TaggedPath("flash.bin", "2"), "flash-2.bin");
  EXPECT_EQ(TaggedPath("/tmp/dumps/box.img", "ttyUSB0"), "/tmp/dumps/box-ttyUSB0.img");
  EXPECT_EQ(TaggedPath("flash", "COM12"), "flash-COM12");
}

// Not on a terminal, a phase prints a line at every 10 %, never more, then its closing line.
TEST(ProgressDisplay, PlainOutputHasOneLinePerTenPercent) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  CProgressDisplay display(out, err, {/*live=*/false, /*quiet=*/false, 80});
  const int station = display.AddStation("");
  display.StartBar(station, "loading", nullptr);
  for (int percent = 0; percent <= 100; ++percent) {
    display.SetPercent(station, percent);
    display.SetPercent(station, percent);
  }
  display.EndBar(station);
  std::rewind(out);
  std::vector<std::string> lines;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) lines.emplace_back(buffer);
  ASSERT_EQ(lines.size(), 11u);
  for (int decade = 1; decade <= 10; ++decade) {
    EXPECT_EQ(lines[static_cast<std::size_t>(decade - 1)].rfind(
                  "loading " + std::to_string(decade * 10) + "%", 0),
              0u)
        << lines[static_cast<std::size_t>(decade - 1)];
  }
  EXPECT_EQ(lines.back().rfind("loading: 100%", 0), 0u) << lines.back();
  EXPECT_EQ(std::ftell(err), 0L);
  std::fclose(out);
  std::fclose(err);
}

}  // namespace
}  // namespace stb::cli
