// Every failed run ends with one line on the error stream that says why: the phase, what it
// waited for, what came. Most of these failures showed nothing but the page text before (a dump
// nothing at all), and two of them ended in a success.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

// Polls of 1 us: a receiver that falls silent is given up after half a second.
const std::string kShortWaits = "--timing=1000/50";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(CliTest, EveryFailedRunEndsWithItsReason) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  const std::string dump = m_dir.Path("dump.bin");
  struct Case {
    std::string name;
    std::function<void(sim::SimConfig&)> receiver;
    std::vector<std::string> args;  // "PORT" stands for the receiver's device
    int exitCode;
    std::string reason;  // the last line of the error stream begins so
  };
  const std::vector<Case> cases = {
      {"dump total damaged to 0, with the parity error",
       [](sim::SimConfig& c) {
         c.faults.flip = sim::BitFlip{"dump", 1, 1, false, true};
       },
       {"dump", "--port", "PORT", dump},
       1,
       "stbflash: unloading: expected the dump's total (4 bytes), but 1 of 4 bytes came (00), "
       "then a byte with a parity or framing error"},
      {"dump total damaged to more than any flash",
       [](sim::SimConfig& c) {
         c.faults.flip = sim::BitFlip{"dump", 0, 4};
       },
       {"dump", "--port", "PORT", dump},
       1,
       "stbflash: unloading: expected a flash size as the dump's total (at most 2097152), but "
       "it came as 268566528"},
      {"receiver lost during a dump",
       [](sim::SimConfig& c) { c.faults.silentAfter = "dump"; },
       {"dump", "--port", "PORT", dump},
       1,
       "stbflash: unloading: expected a block's address and length (8 bytes), but nothing came "
       "within 500 ms"},
      {"receiver lost during a transfer",
       [](sim::SimConfig& c) { c.faults.silentAfter = "transfer"; },
       {"upgrade", "--port", "PORT", "--type", "allcode", image},
       1,
       "stbflash: loading: expected 'O' or 'E' for the frame at byte 0, but nothing came within "
       "500 ms"},
      {"'B' damaged into 'F'",
       [](sim::SimConfig& c) {
         c.faults.flip = sim::BitFlip{"burn", 1, 2};
       },
       {"upgrade", "--port", "PORT", "--type", "allcode", image},
       1,
       "stbflash: writing flash: expected nothing after the 'F' that ends the report, but"},
      {"a line at odd parity",
       [](sim::SimConfig& c) { c.faults.oddParity = true; },
       {"dump", "--port", "PORT", dump},
       1,
       "stbflash: port check: expected the echoes of the handshake, but only bytes with parity "
       "or framing errors came"},
      {"port not there",
       nullptr,
       {"dump", "--port", "/dev/no-such-tty", dump},
       2,
       "stbflash: port check: expected the port to open, but /dev/no-such-tty: no such serial "
       "port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    if (c.receiver) c.receiver(config);
    sim::SimReceiver receiver(std::move(config));
    const Finished run = Run(AgainstReceiver(c.args, receiver.DevicePath(), kShortWaits));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(c.reason, 0), 0u) << run.err;
    std::size_t reasons = 0;
    for (const std::string& line : lines) reasons += line.rfind("stbflash: ", 0) == 0;
    EXPECT_EQ(reasons, 1u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dump)) << "a failed dump leaves no file";
  }
}

}  // namespace
}  // namespace stb::cli::test
