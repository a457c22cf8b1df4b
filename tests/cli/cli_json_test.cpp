// --json: every line of the output stream is one JSON object with an "event"; each station ends
// with one "result" whose exit code agrees with the program's, and phases start and end in pairs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
  EXPECT_EQ(phases, (std::vector<std::string>{"port check", "receiver information", "loading",
                                              "writing flash", "verifying"}));
  EXPECT_EQ(Events(objects, "receiver").size(), 1u);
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
