// Whether a port may be opened, told without opening it, and what grants access when it may not.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/port_access.h"
#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace stb {
namespace {

TEST(PortAccess, HintSaysWhatGrantsAccess) {
  struct Case {
    const char* what;
    DeniedDevice denied;
    std::string hint;
  };
  const std::vector<Case> cases = {
      {"not in the device's group",
       {"/dev/ttyUSB0", "dialout", true, false, false},
       "join the dialout group: sudo usermod -aG dialout $USER, then log out and in again"},
      {"joined, not yet logged in again",
       {"/dev/ttyUSB0", "dialout", true, false, true},
       "this user has joined the dialout group since logging in: log out and in again (or start "
       "a shell with `newgrp dialout`)"},
      {"the group may not use it either",
       {"/dev/ttyS0", "root", false, false, false},
       "ask the administrator for read and write access to /dev/ttyS0"},
      {"in the group, denied all the same",
       {"/dev/ttyS0", "dialout", true, true, true},
       "ask the administrator for read and write access to /dev/ttyS0"},
      {"a group without a name",
       {"/dev/ttyS0", "", true, false, false},
       "ask the administrator for read and write access to /dev/ttyS0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AccessHint(c.denied), c.hint);
  }
}

TEST(PortAccess, ReadAndWritePermissionDecides) {
  const test::TempFolder folder("stbflash-access");
  const std::string device = folder.Write("ttyFake0", {});
  EXPECT_TRUE(CheckPortAccess(device).allowed);
  EXPECT_TRUE(CheckPortAccess(folder.Path("missing")).allowed) << "opening it says why not";
#ifndef _WIN32
  if (::geteuid() == 0) GTEST_SKIP() << "root may open any device";
  std::filesystem::permissions(device, std::filesystem::perms::owner_read);
  const PortAccess readOnly = CheckPortAccess(device);
  EXPECT_FALSE(readOnly.allowed);
  EXPECT_NE(readOnly.how.find(device), std::string::npos) << readOnly.how;
#endif
}

}  // namespace
}  // namespace stb
