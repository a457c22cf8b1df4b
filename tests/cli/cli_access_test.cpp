// A port this user may not open: upgrade and dump say what grants access from the device's own
// group and mode, in the words `stbflash ports` uses; never "join the dialout group" for a device
// no group may use.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "serial/port_access.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/child_process.h"

namespace stb::cli::test {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;

TEST_F(CliTest, APortThisUserMayNotOpenGetsTheHintOfItsOwnGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the administrator to run stbflash as another user";
  const group* dialout = ::getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no dialout group";
  // The other user writes the dump here.
  const std::string folder = m_dir.Path("nobody");
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::all);

  struct Case {
    const char* what;
    gid_t group;
    mode_t mode;
    std::string hint;  // with the device's name for "DEVICE"
  };
  const std::vector<Case> cases = {
      {"the administrator's alone", 0, 0600,
       "ask the administrator for read and write access to DEVICE"},
      {"the dialout group's", dialout->gr_gid, 0660,
       "join the dialout group: sudo usermod -aG dialout $USER, then log out and in again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimReceiver receiver(Receiver());
    const std::string device = receiver.DevicePath();
    ASSERT_EQ(::chown(device.c_str(), 0, c.group), 0);
    ASSERT_EQ(::chmod(device.c_str(), c.mode), 0);
    std::string hint = c.hint;
    if (const std::size_t at = hint.find("DEVICE"); at != std::string::npos)
      hint.replace(at, 6, device);

    stb::test::ChildStreams streams;
    streams.out = stb::test::Redirect::ToPipe();
    streams.err = stb::test::Redirect::ToPipe();
    stb::test::ChildProcess child(
        {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
         "--regid=" + std::to_string(kNobody), "--clear-groups", STBFLASH_PATH, "dump", kTestTiming,
         "--port", device, folder + "/dump.bin"},
        streams);
    const std::string err = child.ReadToEnd(stb::test::ChildOutput::Stderr, 20s);
    const auto ended = child.WaitFor(20s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 2) << err;
    EXPECT_NE(err.find(device + ": permission denied; " + hint), std::string::npos) << err;
    // The list of ports says the same of such a device.
    EXPECT_EQ(stb::AccessHintFor(device), hint);
  }
}

}  // namespace
}  // namespace stb::cli::test
