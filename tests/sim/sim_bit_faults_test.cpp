// Damage to single bits, as the host sees it: the one-shot flip of one chosen bit, flips that show
// as parity errors, and a receiver whose line runs at odd parity.
#include <gtest/gtest.h>

#include "host_line.h"
#include "sim/sim_receiver.h"

namespace stb::sim::test {
namespace {

const std::string kHandshake = "comtest 10\rzun  DVB-S";

TEST(SimBitFaults, OneBitOfTheChosenByteFlipsOnceCountedFromACommandOrTheSession) {
  // Plain pointers in the table: GCC 12 at -O3 misreads strings in an array of aggregates as
  // maybe uninitialized.
  struct Case {
    const char* what;
    const char* after;  // the flip's command word
    unsigned byte;
    unsigned bit;
    const char* echoed;  // the handshake's echo the first time
  };
  const Case cases[] = {
      // 'c' 0x63 with bit 1: 0x61 'a'; the session's 14th byte is the 'z' 0x7A of the pattern.
      {"in the session", "", 0, 1, "aomtest 10\rzun  DVB-S"},
      {"later in the session", "", 11, 0, "comtest 10\r{un  DVB-S"},
      // After "comtest" its answer begins: the pattern's echoes ("\r" was echoed before it).
      {"after a command", "comtest", 0, 3, "comtest 10\rrun  DVB-S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimConfig config;
    config.faults.flip = BitFlip{c.after, c.byte, c.bit};
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    host.Write(kHandshake);
    EXPECT_EQ(host.ReadText(kHandshake.size()), c.echoed);
    host.Write(kHandshake);
    EXPECT_EQ(host.ReadText(kHandshake.size()), kHandshake) << "once";
  }
}

TEST(SimBitFaults, AFlipOnTheWayToTheReceiverChangesWhatItTakes) {
  SimConfig config;
  // The third byte the host sends after "comtest" executed: 'n' of the pattern, 0x6E → 0x6F.
  config.faults.flip = BitFlip{"comtest", 2, 0, /*toReceiver=*/true};
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  host.Write(kHandshake);
  EXPECT_EQ(host.ReadText(kHandshake.size()), "comtest 10\rzuo  DVB-S");
  EXPECT_TRUE(sim.Log().WaitForEvent("comtest pattern zuo  DVB-S", kReplyWait));
}

// A host that asks for marks reads a damaged byte marked; one that does not, as the line gave it.
TEST(SimBitFaults, AFlipThatShowsIsMarkedForAHostThatAsksForMarks) {
  for (const bool marks : {true, false}) {
    SCOPED_TRACE(marks ? "marks" : "no marks");
    SimConfig config;
    config.faults.flip = BitFlip{"", 1, 0, false, /*parityError=*/true};
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    if (marks) host.AskForMarks();
    host.Write(std::string("ao\xFF", 3));
    const Bytes expected = marks ? Bytes{'a', 0xFF, 0x00, 'n', 0xFF, 0xFF} : Bytes{'a', 'n', 0xFF};
    EXPECT_EQ(host.Read(expected.size()), expected);
    EXPECT_TRUE(host.Quiet());
  }
}

TEST(SimBitFaults, NoiseFlipsShowWhenAskedAndAnOddParityLineSpoilsEveryByte) {
  SimConfig noisy;
  noisy.faults.noise = {1.0, 0.0, NoiseDirection::FromReceiver, /*flipsShow=*/true};
  SimConfig odd;
  odd.faults.oddParity = true;
  for (const SimConfig& config : {noisy, odd}) {
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    host.AskForMarks();
    host.Write("ab");
    const Bytes got = host.Read(6);
    ASSERT_EQ(got.size(), 6u);
    for (std::size_t i = 0; i < 6; i += 3) {
      EXPECT_EQ(got[i], 0xFF);
      EXPECT_EQ(got[i + 1], 0x00);
    }
    // Odd parity spoils the bytes as they are; noise flips one bit of each.
    if (config.faults.oddParity) {
      EXPECT_EQ((Bytes{got[2], got[5]}), (Bytes{'a', 'b'}));
    }
  }
}

}  // namespace
}  // namespace stb::sim::test
