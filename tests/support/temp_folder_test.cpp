// The temporary folder every test and benchmark uses: a folder of its own, never one that is
// already there, and nothing left behind.
#include "tests/support/temp_folder.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace stb::test {
namespace {

namespace fs = std::filesystem;

TEST(TempFolder, EachIsNewAndGoesWithEverythingInIt) {
  fs::path first;
  fs::path second;
  {
    const TempFolder a("stbflash-support");
    const TempFolder b("stbflash-support");
    first = a.Root();
    second = b.Root();
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(fs::is_empty(first));

    const std::vector<std::uint8_t> bytes = {0, 1, 0xFF};
    EXPECT_EQ(a.Write("x.bin", bytes), a.Path("x.bin"));
    EXPECT_EQ(a.Read("x.bin"), bytes);
    EXPECT_TRUE(b.Read("x.bin").empty()) << "the other folder does not see it";
    fs::create_directories(a.Root() / "deeper" / "still");
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

}  // namespace
}  // namespace stb::test
