// --json: every line of the output stream is one JSON object with an "event"; each station ends
// with one "result" whose exit code agrees with the program's, and phases start and end in pairs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <sstream>

#include "cli/sha256.h"
#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

using nlohmann::json;

std::vector<json> JsonLines(const std::string& out) {
  std::vector<json> objects;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    json object;
    EXPECT_NO_THROW(object = json::parse(line)) << line;
    EXPECT_TRUE(object.is_object() && object.contains("event")) << line;
    objects.push_back(object);
  }
  return objects;
}

std::vector<json> Events(const std::vector<json>& objects, const std::string& event) {
  std::vector<json> found;
  for (const json& o : objects)
    if (o.value("event", "") == event) found.push_back(o);
  return found;
}

// Each phase of each port starts once before it ends (or fails), and none is left open.
void ExpectPhasesInPairs(const std::vector<json>& objects) {
  std::map<std::string, std::string> open;  // port -> phase
  for (const json& o : Events(objects, "phase")) {
    const std::string port = o.at("port");
    if (o.at("state") == "start") {
      EXPECT_EQ(open[port], "") << o.dump();
      open[port] = o.at("name");
    } else {
      EXPECT_EQ(open[port], o.at("name")) << o.dump();
      EXPECT_GE(o.at("seconds").get<double>(), 0.0);
      open[port].clear();
    }
  }
  for (const auto& [port, phase] : open) EXPECT_EQ(phase, "") << port;
}

TEST_F(CliTest, JsonUpgradeGivesPhasesAndOneResultPerStation) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  sim::SimReceiver good(Receiver());
  sim::SimConfig failing = Receiver();
  failing.faults.burnError = sim::BurnError{4, "00A1B2"};
  sim::SimReceiver bad(std::move(failing));
  const Finished run =
      Run({"upgrade", kTestTiming, "--json", "--verify=full", "--port", good.DevicePath(), "--port",
           bad.DevicePath(), "--type", "allcode", image});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::vector<json> objects = JsonLines(run.out);
  ExpectPhasesInPairs(objects);

  std::map<std::string, json> results;
  for (const json& r : Events(objects, "result")) results[r.at("port")] = r;
  ASSERT_EQ(results.size(), 2u) << run.out;
  const json& ok = results[good.DevicePath()];
  EXPECT_EQ(ok.at("ok"), true);
  EXPECT_EQ(ok.at("exit"), 0);
  EXPECT_TRUE(ok.at("message").is_null());
  EXPECT_EQ(ok.at("image"), image);
  EXPECT_EQ(ok.at("image_sha256"), *FileSha256(image));
  EXPECT_EQ(ok.at("type"), "allcode");
  EXPECT_EQ(ok.at("verify"), "full");
  EXPECT_EQ(ok.at("rebooted"), true);
  EXPECT_EQ(ok.at("flash_size"), 2 * 1024 * 1024) << "what flash type 12 stands for";
  EXPECT_GT(ok.at("bytes").get<std::uint64_t>(), SmallImage().size());
  EXPECT_GT(ok.at("seconds").get<double>(), 0.0);
  const json& failed = results[bad.DevicePath()];
  EXPECT_EQ(failed.at("ok"), false);
  EXPECT_EQ(failed.at("exit"), 1);
  const std::string reason = failed.at("message");
  EXPECT_NE(reason.find("00A1B2"), std::string::npos) << "the receiver's error address: " << reason;
  EXPECT_NE(run.err.find(reason), std::string::npos) << "the reason line of the error stream";

  std::vector<std::string> phases;
  for (const json& p : Events(objects, "phase"))
    if (p.at("port") == good.DevicePath() && p.at("state") == "end") phases.push_back(p.at("name"));
  EXPECT_EQ(phases, (std::vector<std::string>{"image check", "port check", "receiver information",
                                              "loading", "writing flash", "verifying"}));
  const std::vector<json> receivers = Events(objects, "receiver");
  ASSERT_EQ(receivers.size(), 1u);
  EXPECT_EQ(receivers[0].at("rebooted"), true);
  EXPECT_NE(run.err, "") << "messages stay on the error stream";
}

TEST_F(CliTest, JsonDumpAndARefusedStationEachGiveAResult) {
  sim::SimReceiver receiver(Receiver(sim::Bytes(kFlashSize / 2, 0x5A)));
  const std::string dump = m_dir.Path("dump.bin");
  const Finished read = Run({"dump", kTestTiming, "--json", "--port", receiver.DevicePath(), dump});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  std::vector<json> objects = JsonLines(read.out);
  ExpectPhasesInPairs(objects);
  std::vector<json> results = Events(objects, "result");
  ASSERT_EQ(results.size(), 1u) << read.out;
  EXPECT_EQ(results[0].at("exit"), 0);
  EXPECT_EQ(results[0].at("output"), dump);
  EXPECT_EQ(results[0].at("output_sha256"), *FileSha256(dump));
  EXPECT_EQ(results[0].at("flash_size"), kFlashSize);

  const std::string image = m_dir.Write("image.bin", SmallImage());
  const Finished refused = Run({"upgrade", kTestTiming, "--json", "--port", receiver.DevicePath(),
                                "--type", "kernel", image});
  EXPECT_EQ(refused.exitCode, 2);
  results = Events(JsonLines(refused.out), "result");
  ASSERT_EQ(results.size(), 1u) << refused.out;
  EXPECT_EQ(results[0].at("exit"), 2);
  EXPECT_EQ(results[0].at("ok"), false);
}

// A failed run fails in one phase, and its reason names that phase: the JSON and the error stream
// tell the same story, whether the phase noted what it waited for or refused with a message box.
TEST_F(CliTest, JsonFailedPhaseIsTheOneTheReasonNames) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  const std::string dump = m_dir.Path("dump.bin");
  // A byte of "maincode"'s data: loader 128 + 512 bytes, maincode header 128 bytes.
  constexpr std::uint32_t kMaincodeByte = 640 + 128 + 1000;
  struct Case {
    std::string name;
    std::function<void(sim::SimConfig&)> receiver;
    std::vector<std::string> args;  // "PORT" stands for the receiver's device
    std::string phase;
  };
  const std::vector<Case> cases = {
      {"port not there", nullptr, {"dump", "--port", "/dev/no-such-tty", dump}, "port check"},
      {"block list refused",
       // The receiver holds a main block of another id: upgrading one block asks, and --no ends.
       [](sim::SimConfig& c) { c.flash = SmallImage(6000, 0x01FE0007u); },
       {"upgrade", "--port", "PORT", "--type", "data", "--no", image},
       "receiver information"},
      {"dump total damaged to 0, with the parity error",
       [](sim::SimConfig& c) {
         c.faults.flip = sim::BitFlip{"dump", 1, 1, false, true};
       },
       {"dump", "--port", "PORT", dump},
       "unloading"},
      {"a frame rejected twice",
       [](sim::SimConfig& c) {
         c.faults.frameFaults = {{2, sim::FrameFaultKind::NakTwice, 'X'}};
       },
       {"upgrade", "--port", "PORT", "--type", "allcode", image},
       "loading"},
      {"burn error",
       [](sim::SimConfig& c) {
         c.faults.burnError = sim::BurnError{4, "00A1B2"};
       },
       {"upgrade", "--port", "PORT", "--type", "allcode", image},
       "writing flash"},
      {"one bit burnt wrong, seen by the read-back",
       [](sim::SimConfig& c) {
         c.faults.burnBitFlip = sim::BurnBitFlip{kMaincodeByte, 2};
       },
       {"upgrade", "--port", "PORT", "--type", "allcode", "--verify=full", image},
       "verifying"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    if (c.receiver) c.receiver(config);
    sim::SimReceiver receiver(std::move(config));
    std::vector<std::string> args = AgainstReceiver(c.args, receiver.DevicePath(), kTestTiming);
    args.insert(args.begin() + 1, "--json");
    const Finished run = Run(args);
    EXPECT_NE(run.exitCode, 0);
    const std::vector<json> objects = JsonLines(run.out);
    ExpectPhasesInPairs(objects);
    std::vector<std::string> failed;
    for (const json& p : Events(objects, "phase"))
      if (p.at("state") == "failed") failed.push_back(p.at("name"));
    EXPECT_EQ(failed, std::vector<std::string>{c.phase}) << run.out;
    const std::vector<json> results = Events(objects, "result");
    ASSERT_EQ(results.size(), 1u) << run.out;
    const std::string message = results[0].at("message");
    EXPECT_EQ(message.rfind(c.phase + ": ", 0), 0u) << message;
    EXPECT_NE(run.err.find("stbflash: " + message + "\n"), std::string::npos) << run.err;
  }
}

// The reboot's echo is the one sign that the receiver took "reboot". Without it the upgrade still
// stands (the flash is written and its report was whole), and the output says the reboot was not
// confirmed.
TEST_F(CliTest, ARebootWithoutItsEchoIsReportedNotConfirmed) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  for (const bool asJson : {false, true}) {
    SCOPED_TRACE(asJson ? "--json" : "lines");
    sim::SimConfig config = Receiver();
    config.faults.wrongEcho = sim::WrongEcho{"reboot", 0};
    sim::SimReceiver receiver(std::move(config));
    std::vector<std::string> args{"upgrade", kTestTiming, "--port", receiver.DevicePath(),
                                  "--type",  "allcode",   image};
    if (asJson) args.insert(args.begin() + 1, "--json");
    const Finished run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(receiver.Counters().burns, 1u);
    EXPECT_EQ(receiver.Counters().reboots, 0u);
    EXPECT_EQ(run.err.rfind("stbflash: warning: receiver 1 did not echo \"reboot\"", 0), 0u)
        << run.err;
    if (!asJson) {
      EXPECT_NE(run.out.find("upgraded receiver 1, reboot not confirmed\n"), std::string::npos)
          << run.out;
      EXPECT_EQ(run.out.find(", rebooted"), std::string::npos) << run.out;
      continue;
    }
    const std::vector<json> objects = JsonLines(run.out);
    const std::vector<json> receivers = Events(objects, "receiver");
    ASSERT_EQ(receivers.size(), 1u) << run.out;
    EXPECT_EQ(receivers[0].at("ok"), true);
    EXPECT_EQ(receivers[0].at("rebooted"), false);
    const std::vector<json> results = Events(objects, "result");
    ASSERT_EQ(results.size(), 1u) << run.out;
    EXPECT_EQ(results[0].at("ok"), true);
    EXPECT_EQ(results[0].at("receivers"), 1);
    EXPECT_EQ(results[0].at("rebooted"), false);
  }
}

TEST(Sha256, KnownDigests) {
  const auto digest = [](const std::string& text) {
    CSha256 sha;
    sha.Add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return sha.HexDigest();
  };
  EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Two blocks, the padding in the second.
  EXPECT_EQ(digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace stb::cli::test
