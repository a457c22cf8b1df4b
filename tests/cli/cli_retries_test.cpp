// --retries: a run that the line failed before the burn starts again from the handshake, with a
// line and a JSON event per retry and the attempts in the result; "version" is asked again within
// an attempt; what the user, the image or the receiver decided, and anything from the burn on,
// is never retried.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

using nlohmann::json;

// Polls of 1 us: a receiver that falls silent is given up on at once.
const std::string kShortWaits = "--timing=1000/50";

std::vector<json> JsonEvents(const std::string& out, const std::string& event) {
  std::vector<json> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const json object = json::parse(line, nullptr, /*allow_exceptions=*/false);
    EXPECT_TRUE(object.is_object()) << line;
    if (object.is_object() && object.value("event", "") == event) found.push_back(object);
  }
  return found;
}

std::size_t Count(const std::vector<std::string>& events, const std::string& event) {
  return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

// Waits until the receiver has logged event this many times (or 60 s have passed).
bool WaitUntilCount(const sim::SimReceiver& receiver, const std::string& event, std::size_t n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Count(receiver.Log().Events(), event) < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    // The log gives no wake-up for a count: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The monitor's events split at each completed handshake: [0] before the first, [k] between the
// k-th and the next.
std::vector<std::vector<std::string>> ByHandshake(const std::vector<std::string>& events) {
  std::vector<std::vector<std::string>> parts(1);
  for (const std::string& e : events) {
    if (e.rfind("comtest pattern", 0) == 0) parts.emplace_back();
    parts.back().push_back(e);
  }
  return parts;
}

sim::BitFlip Flip(std::string after, unsigned byte, unsigned bit, bool toReceiver = false) {
  sim::BitFlip flip;
  flip.after = std::move(after);
  flip.byte = byte;
  flip.bit = bit;
  flip.toReceiver = toReceiver;
  return flip;
}

sim::BitFlip Lost(std::string after, unsigned byte, bool toReceiver = false) {
  sim::BitFlip flip = Flip(std::move(after), byte, 0, toReceiver);
  flip.drop = true;
  return flip;
}

TEST_F(CliTest, EachFailureKindIsRetriedOrNot) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  const std::string big = m_dir.Write("big.bin", SmallImage(200000));  // more than 128 KiB
  const std::string dump = m_dir.Path("dump.bin");
  sim::Bytes upgraded;  // the flash of a receiver after a clean "allcode" upgrade
  {
    sim::SimReceiver clean(Receiver());
    ASSERT_EQ(
        Run({"upgrade", kTestTiming, "--port", clean.DevicePath(), "--type", "allcode", image})
            .exitCode,
        0);
    upgraded = clean.Flash();
  }
  const std::vector<std::string> upgrade = {"upgrade", "--port",  "PORT",
                                            "--type",  "allcode", image};
  const std::vector<std::string> dumpArgs = {"dump", "--port", "PORT", dump};
  const auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end() - 1, more.begin(), more.end());
    return args;
  };
  struct Case {
    std::string name;
    std::function<void(sim::SimConfig&)> receiver;
    std::vector<std::string> args;  // "PORT" stands for the receiver's device
    int exitCode;
    int attempts;              // as the result says
    std::string retriedIn;     // the phase of every retry; empty when none
    bool marker;               // an abort marker precedes each retry's handshake
    std::size_t versions = 0;  // "version" asked this often in all (0: not checked)
    std::string timing = kTestTiming;
  };
  const std::vector<Case> cases = {
      // The line's failures before the burn: started again.
      {"an echo that does not match",
       [](sim::SimConfig& c) {
         c.faults.wrongEcho = sim::WrongEcho{"address", 2};
       },
       upgrade, 0, 2, "loading", false},
      {"an echo lost on its way to the receiver",
       [](sim::SimConfig& c) { c.faults.flip = Lost("version", 2, /*toReceiver=*/true); }, upgrade,
       0, 2, "loading", false},
      {"the answer to \"address\" lost",
       [](sim::SimConfig& c) { c.faults.flip = Lost("address", 0); }, upgrade, 0, 2, "loading",
       false},
      {"a frame answered neither 'O' nor 'E'",
       [](sim::SimConfig& c) { c.faults.flip = Flip("transfer", 1, 0); }, upgrade, 0, 2, "loading",
       true},
      {"a frame's 'O' lost", [](sim::SimConfig& c) { c.faults.flip = Lost("transfer", 2); },
       upgrade, 0, 2, "loading", true},
      {"a frame answered 'E' twice",
       [](sim::SimConfig& c) {
         c.faults.frameFaults = {{2, sim::FrameFaultKind::NakTwice, 'X'}};
       },
       upgrade, 0, 2, "loading", true},
      {"the dump's total lost", [](sim::SimConfig& c) { c.faults.flip = Lost("dump", 1); },
       dumpArgs, 0, 2, "unloading", false},
      // A data block: its bad CRC is known once its bytes are in (an erased block whose CRC is
      // bad may be data that starts like one, so it is given a byte's allowance to go on).
      {"a dump block that keeps failing, every attempt",
       [](sim::SimConfig& c) {
         c.flash.assign(8 * 1024, 0x5A);
         c.faults.dumpBadCrcBlock = 3;
         c.faults.dumpBadCrcTimes = 16;
       },
       dumpArgs, 1, 4, "unloading", false},
      // "version" only reads: asked again within the attempt.
      {"a \"version\" reply with a bad CRC",
       [](sim::SimConfig& c) { c.faults.flip = Flip("version", 3, 3); }, upgrade, 0, 1, "", false,
       2},
      {"a \"version\" reply with a damaged byte",
       [](sim::SimConfig& c) {
         c.faults.flip = Flip("version", 3, 3);
         c.faults.flip->parityError = true;
       },
       upgrade, 0, 1, "", false, 2},
      {"a receiver that stops answering: its handshake is given up",
       [](sim::SimConfig& c) { c.faults.silentAfter = "address"; }, upgrade, 1, 2, "loading", false,
       0, kShortWaits},
      {"--retries 0: one attempt",
       [](sim::SimConfig& c) {
         c.faults.wrongEcho = sim::WrongEcho{"address", 2};
       },
       with(upgrade, {"--retries", "0"}), 1, 1, "", false},
      // Decided by the user, the image or the receiver, or from the burn on: never.
      {"the receiver refuses the transfer",
       nullptr,
       {"upgrade", "--port", "PORT", "--type", "allcode", big},
       1,
       1,
       "",
       false},
      {"the block-list question answered No",
       [](sim::SimConfig& c) { c.flash = SmallImage(6000, 0x01FE0007u); },
       {"upgrade", "--port", "PORT", "--type", "data", "--no", image},
       1,
       1,
       "",
       false},
      {"an unknown flash type", [](sim::SimConfig& c) { c.faults.reportedFlashType = 0; }, upgrade,
       1, 1, "", false, 1},
      {"a port that can not be opened",
       nullptr,
       {"dump", "--port", "/dev/no-such-tty", dump},
       2,
       1,
       "",
       false},
      {"a burn error",
       [](sim::SimConfig& c) {
         c.faults.burnError = sim::BurnError{4, "00A1B2"};
       },
       upgrade, 1, 1, "", false},
      {"a damaged burn report", [](sim::SimConfig& c) { c.faults.flip = Flip("burn", 1, 2); },
       upgrade, 1, 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dump);
    sim::SimConfig config = Receiver();
    if (c.receiver) c.receiver(config);
    sim::SimReceiver receiver(std::move(config));
    std::vector<std::string> args = AgainstReceiver(c.args, receiver.DevicePath(), c.timing);
    args.insert(args.begin() + 1, "--json");
    const Finished run = Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;

    const std::vector<json> results = JsonEvents(run.out, "result");
    ASSERT_EQ(results.size(), 1u) << run.out;
    EXPECT_EQ(results[0].value("attempts", -1), c.attempts) << run.out;
    const std::vector<json> retries = JsonEvents(run.out, "retry");
    ASSERT_EQ(retries.size(), static_cast<std::size_t>(c.attempts - 1)) << run.out;
    for (std::size_t i = 0; i < retries.size(); ++i) {
      EXPECT_EQ(retries[i].value("attempt", -1), static_cast<int>(i) + 2);
      EXPECT_EQ(retries[i].value("phase", ""), c.retriedIn);
      const std::string reason = retries[i].value("reason", "");
      EXPECT_EQ(reason.rfind(c.retriedIn + ": expected ", 0), 0u) << reason;
      // The same attempt and reason on the error stream.
      EXPECT_TRUE(Has(run.err, "(attempt " + std::to_string(i + 2) + " of 4): " + reason))
          << run.err;
    }

    const std::vector<std::string> events = receiver.Log().Events();
    // Every retry starts with the handshake, after an abort marker when the receiver was inside a
    // transfer; and the failed attempt is over before it: nothing is sent again.
    const std::vector<std::vector<std::string>> parts = ByHandshake(events);
    if (c.attempts > 1 && c.exitCode == 0) {
      ASSERT_GE(parts.size(), static_cast<std::size_t>(c.attempts) + 1) << run.err;
      for (int k = 1; k < c.attempts; ++k)
        EXPECT_EQ(Count(parts[static_cast<std::size_t>(k)], "abort"), c.marker ? 1u : 0u) << k;
    }
    if (c.versions > 0) {
      EXPECT_EQ(Count(events, "command version"), c.versions);
    }
    if (c.exitCode == 0) {
      EXPECT_EQ(c.args[0] == "dump" ? ReadFile(dump) : upgraded, receiver.Flash());
    } else if (c.args[0] == "dump") {
      EXPECT_FALSE(std::filesystem::exists(dump)) << "a failed dump leaves no file";
    }
    EXPECT_FALSE(Has(run.err, "STB information transfer error")) << "a re-read shows no box";
  }
}

// With --repeat, a receiver whose run was started again is still one receiver.
TEST_F(CliTest, ARetriedReceiverIsOneReceiverOfTheLine) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  sim::SimConfig config = Receiver();
  config.faults.wrongEcho = sim::WrongEcho{"address", 2};  // the first receiver's first attempt
  sim::SimReceiver receiver(std::move(config));
  CStbflashProcess run({"upgrade", kTestTiming, "--json", "--repeat", "--port",
                        receiver.DevicePath(), "--type", "allcode", image},
                       Folder());
  ASSERT_TRUE(WaitUntilCount(receiver, "reboot", 2));
  run.Signal(SIGINT);
  const Finished finished = run.Wait(std::chrono::seconds(20));
  EXPECT_EQ(finished.exitCode, 130) << finished.err;
  const std::vector<json> upgraded = JsonEvents(finished.out, "receiver");
  ASSERT_GE(upgraded.size(), 2u) << finished.out;
  EXPECT_EQ(upgraded[0].value("number", 0), 1);
  EXPECT_EQ(upgraded[0].value("attempts", 0), 2);
  EXPECT_EQ(upgraded[1].value("number", 0), 2);
  EXPECT_EQ(upgraded[1].value("attempts", 0), 1);
  EXPECT_EQ(JsonEvents(finished.out, "retry").size(), 1u);
  const std::vector<json> results = JsonEvents(finished.out, "result");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value("receivers", 0), static_cast<int>(upgraded.size()));
}

}  // namespace
}  // namespace stb::cli::test
