// The user's files: a trace, a dump and an image are told apart by which file each one is, so that
// none is written over another through a second name; a dump or a trace replaces the file there
// keeping its mode and owner and the link that led to it; and nothing is left half-written when a
// run fails or is stopped.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> PartialFiles(const fs::path& folder) {
  std::vector<std::string> partial;
  for (const std::string& name : Names(folder))
    if (name.find(".partial") != std::string::npos) partial.push_back(name);
  return partial;
}

// A flash with data in its first 20 KiB: a dump of it moves every byte of those blocks.
sim::Bytes WrittenFlash() {
  sim::Bytes flash(20 * 1024);
  for (std::size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<std::uint8_t>(i % 251);
  return flash;
}

// The files of these tests have a folder of their own, apart from the output the runs leave.
class CliFilesTest : public CliTest {
 protected:
  const stb::test::TempFolder& Mine() const { return m_files; }

 private:
  stb::test::TempFolder m_files{"stbflash-files"};
};

TEST_F(CliFilesTest, AnOutputThatIsAnotherFileOfTheCommandIsRefusedAndNothingIsTouched) {
  const std::vector<std::uint8_t> imageBytes = SmallImage();
  const std::vector<std::uint8_t> earlierDump(4096, 0x5A);
  const std::string image = Mine().Write("image.bin", imageBytes);
  const std::string dump = Mine().Write("dump.bin", earlierDump);
  fs::create_symlink("image.bin", Mine().Path("image-link.bin"));
  fs::create_hard_link(image, Mine().Path("image-hard.bin"));
  fs::create_directory(Mine().Path("sub"));
  fs::create_directory(Mine().Path("folder"));
  ASSERT_EQ(::mkfifo(Mine().Path("pipe").c_str(), 0600), 0);
  const std::vector<std::string> before = Names(Mine().Root());

  struct Case {
    std::string name;
    std::vector<std::string> args;  // "PORT" stands for the receiver
    std::string says;
  };
  const std::vector<Case> cases = {
      {"trace over the image",
       {"upgrade", "--port", "PORT", "--type", "allcode", "--trace", image, image},
       "the trace file " + image + " and IMAGE " + image + " are the same file"},
      {"trace through a link to the image",
       {"upgrade", "--port", "PORT", "--type", "allcode", "--trace", Mine().Path("image-link.bin"),
        image},
       "are the same file"},
      {"trace at a hard link of the image",
       {"upgrade", "--port", "PORT", "--type", "allcode", "--trace", Mine().Path("image-hard.bin"),
        image},
       "are the same file"},
      {"trace over the earlier dump",
       {"dump", "--port", "PORT", "--trace", dump, dump},
       "the trace file " + dump + " and OUTPUT " + dump + " are the same file"},
      {"trace and a new dump, spelled apart",
       {"dump", "--port", "PORT", "--trace", Mine().Path("sub/../new.bin"), Mine().Path("new.bin")},
       "are the same file"},
      {"dump into a folder", {"dump", "--port", "PORT", Mine().Path("folder")}, "is a folder"},
      {"dump into a pipe",
       {"dump", "--port", "PORT", Mine().Path("pipe")},
       "is not a regular file"},
      {"trace into a pipe",
       {"upgrade", "--port", "PORT", "--type", "allcode", "--trace", Mine().Path("pipe"), image},
       "is not a regular file"},
      {"the simulated receiver's flash over the image",
       {"upgrade", "--port", "sim", "--sim-flash", image, "--type", "allcode", image},
       "the simulated receiver's flash " + image + " and IMAGE " + image + " are the same file"},
      {"the simulated receiver's flash over the earlier dump",
       {"dump", "--port", "sim", "--sim-flash", Mine().Path("sub/../dump.bin"), dump},
       "are the same file"},
  };
  sim::SimReceiver receiver(Receiver());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool json : {false, true}) {
      std::vector<std::string> args = AgainstReceiver(c.args, receiver.DevicePath(), kTestTiming);
      if (json) args.insert(args.begin() + 1, "--json");
      const Finished run = Run(args);
      EXPECT_EQ(run.exitCode, 2) << run.err;
      EXPECT_NE(run.err.find("stbflash: "), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  // Nothing was made, changed or sent.
  EXPECT_EQ(Names(Mine().Root()), before);
  EXPECT_EQ(ReadFile(image), imageBytes);
  EXPECT_EQ(ReadFile(dump), earlierDump);
  EXPECT_TRUE(fs::is_symlink(Mine().Path("image-link.bin")));
  EXPECT_TRUE(receiver.Log().ReceivedBytes().empty());
}

TEST_F(CliTest, ADumpAndItsTraceKeepTheModeAndTheLinkOfWhatTheyReplace) {
  const sim::Bytes flash = WrittenFlash();
  sim::SimReceiver receiver(Receiver(flash));
  fs::create_directory(m_dir.Path("keep"));
  const std::string kept = m_dir.Write("keep/flash.bin", {1, 2, 3});
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  fs::create_symlink("keep/flash.bin", m_dir.Path("link.bin"));
  const std::string dump = m_dir.Write("dump.bin", {4, 5, 6});
  ASSERT_EQ(::chmod(dump.c_str(), 0600), 0);
  const std::string trace = m_dir.Write("trace.txt", {'o', 'l', 'd'});
  ASSERT_EQ(::chmod(trace.c_str(), 0600), 0);

  for (const std::string& output : {dump, m_dir.Path("link.bin")}) {
    SCOPED_TRACE(output);
    const Finished run = Run(AgainstReceiver({"dump", "--port", "PORT", "--trace", trace, output},
                                             receiver.DevicePath(), kTestTiming));
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  sim::Bytes whole(kFlashSize, 0xFF);
  std::copy(flash.begin(), flash.end(), whole.begin());
  EXPECT_EQ(ReadFile(dump), whole);
  EXPECT_EQ(ModeOf(dump), 0600u);
  EXPECT_TRUE(fs::is_symlink(m_dir.Path("link.bin")));
  EXPECT_EQ(ReadFile(kept), whole);
  EXPECT_EQ(ModeOf(kept), 0640u);
  EXPECT_EQ(ModeOf(trace), 0600u);
  EXPECT_EQ(ReadFile(trace).size() > 100, true);
  if (::geteuid() == 0) {
    // Only the administrator may give the new file the old one's owner.
    ASSERT_EQ(::chown(dump.c_str(), 65534, 65534), 0);
    const Finished run =
        Run(AgainstReceiver({"dump", "--port", "PORT", dump}, receiver.DevicePath(), kTestTiming));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat(dump.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
  EXPECT_EQ(PartialFiles(m_dir.Root()), std::vector<std::string>{});
  EXPECT_EQ(PartialFiles(m_dir.Root() / "keep"), std::vector<std::string>{});
}

// While the flash comes in it is the user's alone; a stop or a failure leaves the earlier dump as
// it was and no temporary file; the trace of the stopped run is kept whole.
TEST_F(CliTest, AStoppedOrFailedDumpLeavesTheEarlierFileAndNothingPartial) {
  const std::vector<std::uint8_t> earlier(3000, 0x42);
  struct Case {
    std::string name;
    int signal;  // 0: the receiver falls silent instead
  };
  for (const Case& c : {Case{"Ctrl-C", SIGINT}, Case{"SIGTERM", SIGTERM},
                        Case{"the terminal closed", SIGHUP}, Case{"failed", 0}}) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver(WrittenFlash());
    config.paced = true;  // a dump of some seconds, to be stopped
    if (c.signal == 0) config.faults.silentAfter = "dump";
    sim::SimReceiver receiver(std::move(config));
    const std::string dump = m_dir.Write("dump.bin", earlier);
    ASSERT_EQ(::chmod(dump.c_str(), 0644), 0);
    const std::string trace = m_dir.Path("trace.txt");

    CStbflashProcess run(
        {"dump", kTestTiming, "--port", receiver.DevicePath(), "--trace", trace, dump}, Folder());
    if (c.signal != 0) {
      ASSERT_TRUE(receiver.Log().WaitForEvent("dump ack O 2", 20s));
      const std::vector<std::string> partial = PartialFiles(m_dir.Root());
      ASSERT_EQ(partial.size(), 2u) << "the dump's and the trace's";
      for (const std::string& name : partial) EXPECT_EQ(ModeOf(m_dir.Path(name)), 0600u) << name;
      run.Signal(c.signal);
    }
    const Finished finished = run.Wait(30s);
    EXPECT_EQ(finished.exitCode, c.signal != 0 ? 128 + c.signal : 1) << finished.err;
    EXPECT_EQ(ReadFile(dump), earlier);
    EXPECT_EQ(ModeOf(dump), 0644u);
    EXPECT_EQ(PartialFiles(m_dir.Root()), std::vector<std::string>{});
    const std::vector<std::uint8_t> traced = ReadFile(trace);
    const std::string text(traced.begin(), traced.end());
    EXPECT_EQ(text.rfind("# stbflash wire trace\n", 0), 0u) << text;
    EXPECT_NE(text.find(" > 64\n"), std::string::npos) << "the \"d\" of \"dump\" went out";
    fs::remove(trace);
  }
}

}  // namespace
}  // namespace stb::cli::test
