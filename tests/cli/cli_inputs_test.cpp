// The inputs read whole (IMAGE, DUMP) are looked at before they are read: a device or a pipe is
// refused at once, never read for ever, and so is a file larger than any a run can use. The
// digest a result reports is of the bytes that went to the receiver, taken from the same read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/sha256.h"
#include "image/image_builder.h"
#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Sha256Of(const std::vector<std::uint8_t>& bytes) {
  CSha256 sha;
  sha.Add(std::span(bytes.data(), bytes.size()));
  return sha.HexDigest();
}

TEST_F(CliTest, AnInputThatIsNoFileOrTooLargeIsRefusedBeforeItIsRead) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  const std::string dump = m_dir.Write("dump.bin", std::vector<std::uint8_t>(kFlashSize, 0xFF));
  const std::string pipe = m_dir.Path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Sparse: their size costs no disk.
  const std::string hugeImage = m_dir.Write("huge-image.bin", SmallImage());
  fs::resize_file(hugeImage, 32u * 1024 * 1024 + 1);
  const std::string hugeDump = m_dir.Write("huge-dump.bin", {});
  fs::resize_file(hugeDump, 2u * 1024 * 1024 + 1);

  struct Case {
    std::vector<std::string> args;  // "PORT" stands for the receiver
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"upgrade", "--json", "--port", "PORT", "--type", "allcode", "/dev/zero"},
       "stbflash: IMAGE /dev/zero is not a regular file"},
      {{"upgrade", "--port", "PORT", "--type", "allcode", "/dev/zero"},
       "stbflash: IMAGE /dev/zero is not a regular file"},
      {{"upgrade", "--json", "--port", "PORT", "--type", "allcode", pipe},
       "stbflash: IMAGE " + pipe + " is not a regular file"},
      {{"upgrade", "--json", "--port", "PORT", "--type", "allcode", hugeImage},
       "stbflash: IMAGE " + hugeImage + " is larger (33554433 bytes) than any a run can use"},
      {{"info", "/dev/zero"}, "stbflash: IMAGE /dev/zero is not a regular file"},
      {{"info", pipe}, "is not a regular file"},
      {{"verify", image, "/dev/zero"}, "stbflash: DUMP /dev/zero is not a regular file"},
      {{"verify", image, pipe}, "stbflash: DUMP " + pipe + " is not a regular file"},
      {{"verify", image, hugeDump}, "is larger (2097153 bytes)"},
      {{"verify", "/dev/zero", dump}, "stbflash: IMAGE /dev/zero is not a regular file"},
  };
  sim::SimReceiver receiver(Receiver());
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "PORT" ? receiver.DevicePath() : a);
    SCOPED_TRACE(args.back());
    CStbflashProcess process(args, Folder());
    const Finished run = process.Wait(10s);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_TRUE(receiver.Log().ReceivedBytes().empty());
}

// The file is edited while the run sends it, in a block its table does not pin (an "NCRC" block):
// the receiver gets the bytes as they were read before the run, and the digest is theirs.
TEST_F(CliTest, TheImageDigestIsOfTheBytesTheReceiverGot) {
  const std::vector<std::uint8_t> original = CImageBuilder()
                                                 .BlockOfSize(0x00FF0001u, "loader", 512, 1)
                                                 .BlockOfSize(0x01FE0001u, "maincode", 30000, 2)
                                                 .BlockOfSize(ComplementId(0x03, 1), "data", 700, 3)
                                                 .NoCrc()
                                                 .Build();
  std::vector<std::uint8_t> edited = original;
  for (std::size_t i = edited.size() - 100; i < edited.size(); ++i) edited[i] ^= 0xFF;
  const std::string image = m_dir.Write("image.bin", original);

  sim::SimConfig config = Receiver();
  config.paced = true;  // the transfer takes seconds: the edit comes before the last block is read
  sim::SimReceiver receiver(std::move(config));
  CStbflashProcess process({"upgrade", kTestTiming, "--json", "--port", receiver.DevicePath(),
                            "--type", "allcode", image},
                           Folder());
  ASSERT_TRUE(receiver.Log().WaitForEvent("frame 2 ok", 20s));
  m_dir.Write("image.bin", edited);
  const Finished run = process.Wait(60s);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // The last block's bytes in the flash are those read before the run.
  const sim::Bytes flash = receiver.Flash();
  const auto holds = [&](const std::vector<std::uint8_t>& bytes) {
    return std::search(flash.begin(), flash.end(), bytes.end() - 100, bytes.end()) != flash.end();
  };
  EXPECT_TRUE(holds(original));
  EXPECT_FALSE(holds(edited));
  std::string digest;
  for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    const nlohmann::json line = nlohmann::json::parse(run.out.substr(at, end - at));
    if (line.at("event") == "result") digest = line.at("image_sha256");
    if (line.at("event") == "receiver") {
      EXPECT_EQ(line.at("image_sha256"), Sha256Of(original));
    }
  }
  EXPECT_EQ(digest, Sha256Of(original)) << run.out;
}

}  // namespace
}  // namespace stb::cli::test
