// The conformance table: every way of doing its part that the protocol leaves to a receiver, each
// a receiver made from stbsim's options, against stbflash: the upgrade leaves the right flash, the
// dump the right file, with no message (or only the one warning the row names). Then the damage of
// the last round, each from stbsim's one-shot flip or fault: it fails cleanly (exit 1, one reason,
// an earlier dump kept, the receiver not rebooted), or, where the line's parity or the protocol's
// own answer catches it, ends with the right flash or file all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "image/image_builder.h"
#include "sim/stbsim_options.h"
#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

// Polls of 1 us: waiting out a damaged block or a silent line costs half a second.
const std::string kShortWaits = "--timing=1000/50";
constexpr std::string_view kEarlier = "the dump made before";

// The receiver's flash: an older image, data up to 64 KiB, erased above.
sim::Bytes OldFlash() {
  sim::Bytes flash = SmallImage(5000);
  const sim::Bytes data = PseudoRandomBytes(64 * 1024 - flash.size(), 77);
  flash.insert(flash.end(), data.begin(), data.end());
  flash.resize(kFlashSize, 0xFF);
  return flash;
}

// Two blocks that share an id, the second longer: each is sent to the next receiver block with it.
std::vector<std::uint8_t> SharedIdImage() {
  return CImageBuilder()
      .BlockOfSize(0x00FF0001u, "loader", 512, 1)
      .BlockOfSize(0x01FE0001u, "maincode", 3000, 2)
      .BlockOfSize(0x01FE0001u, "maincode2", 4000, 4)
      .BlockOfSize(ComplementId(0x03, 1), "data", 700, 3)
      .Build();
}

// The byte of the answer to "dump" that holds the low byte of data block k's address.
std::string AddressByte(unsigned k) { return std::to_string(4 + 1036 * k + 3); }

enum class Job { Upgrade, Dump };
enum class Ends { Right, Fails };

struct Row {
  std::string name;
  std::vector<std::string> stbsim;  // the receiver, as stbsim's options make it
  Job job = Job::Upgrade;
  std::vector<std::string> options = {};  // stbflash's, after the port
  Ends ends = Ends::Right;
  // Right: the one line on the error stream, if any. Fails: how the reason line begins.
  std::string err = {};
  std::string timing = kTestTiming;
  bool sharedIds = false;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(CliTest, EveryReceiverTheProtocolAllowsIsServedAndDamageStillFailsCleanly) {
  const std::vector<Row> rows = {
      // The burn report: what a receiver puts between and around its records, and how it writes
      // its count.
      {"burn: a byte before every record", {"--burn-before", "."}},
      {"burn: CR LF after every record, the 'F' too", {"--burn-after", "\\r\\n"}},
      {"burn: blanks before the count", {"--burn-count", "blanks"}},
      {"burn: a sign before the count", {"--burn-count", "sign"}},
      {"burn: the count ended by blanks", {"--burn-count", "left"}},
      {"burn: a second before every record", {"--burn-pause", "1000"}},
      // The dump: its total, the order of its blocks, pauses.
      {"dump: a total that is not a whole kilobyte", {"--dump-total", "5000"}, Job::Dump},
      {"dump: a total of 0",
       {"--dump-total", "0"},
       Job::Dump,
       {},
       Ends::Right,
       "Warning: The receiver announced a dump of 0 bytes: the dump file is empty."},
      {"dump: blocks falling", {"--dump-order", "127-0"}, Job::Dump},
      {"dump: a jump and back among erased kilobytes alike",
       {"--dump-order", "0-69,100,70-99,101-127"},
       Job::Dump},
      {"dump: blocks shuffled", {"--dump-shuffle", "--seed", "3"}, Job::Dump},
      {"dump: a kilobyte sent again", {"--dump-order", "0,0,5,5"}, Job::Dump},
      {"dump: a second between each block's header and its data",
       {"--dump-header-pause", "1000", "--dump-total", "4096"},
       Job::Dump},
      // The block list after the burn.
      {"upgrade: two blocks that share an id, checked against the list",
       {},
       Job::Upgrade,
       {"--verify=blocks"},
       Ends::Right,
       "",
       kTestTiming,
       true},
      {"upgrade: a list renewed only at reboot",
       {"--list-at-reboot"},
       Job::Upgrade,
       {"--verify=blocks"},
       Ends::Right,
       "Warning: Verification: the receiver lists block \"maincode\""},
      {"upgrade: all of it at once, read back",
       {"--burn-before", "\\r\\n", "--burn-count", "left", "--burn-pause", "200"},
       Job::Upgrade,
       {"--verify"}},

      // The damage of the last round.
      {"damage: 'B' into 'F'",
       {"--flip-after", "burn", "--flip-byte", "1", "--flip-bit", "2"},
       Job::Upgrade,
       {},
       Ends::Fails,
       "stbflash: writing flash: expected nothing after the 'F' that ends the report, but the "
       "rest of a 'B' record came"},
      {"damage: 'B' into 'F', with the parity error",
       {"--flip-after", "burn", "--flip-byte", "1", "--flip-bit", "2", "--flip-parity-error"},
       Job::Upgrade,
       {},
       Ends::Fails,
       "stbflash: writing flash: expected a status record ('B', 'F' or 'E'), but"},
      {"damage: 'E' into 'D' with an 'F' in its address, with the parity error",
       {"--burn-error-after", "0", "--burn-error-address", "00F1B2", "--flip-after", "burn",
        "--flip-byte", "1", "--flip-bit", "0", "--flip-parity-error"},
       Job::Upgrade,
       {},
       Ends::Fails,
       "stbflash: writing flash: expected a status record ('B', 'F' or 'E'), but"},
      {"damage: 'E' into 'D' with an 'F' in its address, no parity: the read-back sees it",
       {"--burn-error-after", "0", "--burn-error-address", "00F1B2", "--flip-after", "burn",
        "--flip-byte", "1", "--flip-bit", "0"},
       Job::Upgrade,
       {"--verify"},
       Ends::Fails,
       "stbflash: verifying:"},
      {"damage: a digit of 'B', with the parity error",
       {"--flip-after", "burn", "--flip-byte", "3", "--flip-bit", "6", "--flip-parity-error"},
       Job::Upgrade,
       {},
       Ends::Fails,
       "stbflash: writing flash: expected the 6 bytes of a 'B' record, but"},
      {"damage: a block's address onto a kilobyte already stored",
       {"--flip-after", "dump", "--flip-byte", AddressByte(5), "--flip-bit", "2"},
       Job::Dump,
       {},
       Ends::Fails,
       "stbflash: unloading: expected kilobyte 1 with the bytes it came with before"},
      {"damage: a block's address beyond the total (answered 'E', sent again)",
       {"--flip-after", "dump", "--flip-byte", AddressByte(3), "--flip-bit", "7"},
       Job::Dump},
      {"damage: a block's address onto the last kilobyte, with the parity error",
       {"--flip-after", "dump", "--flip-byte", AddressByte(63), "--flip-bit", "6",
        "--flip-parity-error"},
       Job::Dump,
       {},
       Ends::Right,
       "",
       kShortWaits},
      {"damage: a block's length out of range (its end waited out)",
       {"--dump-bad-length", "2000", "--dump-bad-length-at", "5"},
       Job::Dump,
       {},
       Ends::Right,
       "",
       kShortWaits},
      {"damage: the total to 0, with the parity error",
       {"--flip-after", "dump", "--flip-byte", "1", "--flip-bit", "1", "--flip-parity-error"},
       Job::Dump,
       {},
       Ends::Fails,
       "stbflash: unloading: expected the dump's total (4 bytes), but"},
      {"damage: the total beyond any flash",
       {"--flip-after", "dump", "--flip-byte", "0", "--flip-bit", "4"},
       Job::Dump,
       {},
       Ends::Fails,
       "stbflash: unloading: expected a flash size as the dump's total (at most 2097152)"},
      {"damage: a block that never comes right",
       {"--dump-bad-crc", "2", "--dump-bad-crc-times", "1000"},
       Job::Dump,
       {},
       Ends::Fails,
       "stbflash: unloading: expected new bytes of the flash, but kilobyte 2 (as its address "
       "came) rejected 16 times in a row"},
      {"damage: a line at odd parity",
       {"--odd-parity"},
       Job::Dump,
       {},
       Ends::Fails,
       "stbflash: port check: expected the echoes of the handshake, but only bytes with parity",
       kShortWaits},
  };

  const std::string image = m_dir.Write("image.bin", SmallImage());
  const std::string shared = m_dir.Write("shared.bin", SharedIdImage());
  const std::string dump = m_dir.Path("dump.bin");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> simArgs = row.stbsim;
    simArgs.insert(simArgs.end(), {"--flash-type", std::to_string(kFlashType), "--flash-size",
                                   std::to_string(kFlashSize)});
    int parseCode = 0;
    const std::optional<sim::ProgramOptions> options = sim::ParseOptions(simArgs, parseCode);
    ASSERT_TRUE(options.has_value()) << "stbsim would refuse these options";
    sim::SimConfig config = options->config;
    config.flash = OldFlash();
    sim::SimReceiver receiver(config);
    std::ofstream(dump, std::ios::trunc) << kEarlier;

    const std::string& chosen = row.sharedIds ? shared : image;
    std::vector<std::string> args{row.job == Job::Upgrade ? "upgrade" : "dump", row.timing,
                                  "--port", receiver.DevicePath()};
    if (row.job == Job::Upgrade) args.insert(args.end(), {"--type", "allcode"});
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(row.job == Job::Upgrade ? chosen : dump);
    const Finished run = Run(args);
    const std::vector<std::string> lines = Lines(run.err);

    if (row.ends == Ends::Right) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      if (row.err.empty()) {
        EXPECT_EQ(run.err, "");
      } else {
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_EQ(lines[0].rfind(row.err, 0), 0u) << run.err;
      }
      const sim::Bytes flash = receiver.Flash();
      if (row.job == Job::Dump) {
        const std::uint32_t total = config.faults.dumpTotal.value_or(kFlashSize);
        EXPECT_EQ(ReadFile(dump), sim::Bytes(flash.begin(), flash.begin() + total))
            << "the right file";
      } else {
        sim::Bytes expected = OldFlash();
        const std::vector<std::uint8_t> sent = row.sharedIds ? SharedIdImage() : SmallImage();
        std::copy(sent.begin(), sent.end(), expected.begin());
        EXPECT_EQ(flash, expected) << "the right flash";
        EXPECT_EQ(receiver.Counters().reboots, 1u);
      }
      continue;
    }
    EXPECT_EQ(run.exitCode, 1) << run.err;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(row.err, 0), 0u) << run.err;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("stbflash: ", 0) == 0; }),
              1)
        << run.err;
    const sim::Bytes kept = ReadFile(dump);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), kEarlier) << "the earlier dump is kept";
    EXPECT_EQ(receiver.Counters().reboots, 0u) << "left in its boot monitor";
  }
}

}  // namespace
}  // namespace stb::cli::test
