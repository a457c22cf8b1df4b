// Finding serial devices on a made-up Linux device tree.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/port_list_linux.h"
#include "tests/support/temp_folder.h"

namespace stb {
namespace {

namespace fs = std::filesystem;

class PortTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "dev" / "serial" / "by-id");
    for (const char* node :
         {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "tty0", "null"})
      std::ofstream(root / "dev" / node).put('\0');
    fs::create_symlink("../../ttyUSB1",
                       root / "dev" / "serial" / "by-id" / "usb-Adapter_A-if00-port0");
    fs::create_symlink("../../ttyUSB9",
                       root / "dev" / "serial" / "by-id" / "usb-Unplugged-if00-port0");
    fs::create_directories(root / "sys" / "ttyS0" / "device" / "driver");
    fs::create_directories(root / "sys" / "ttyS1" / "device" / "driver");
    fs::create_directories(root / "sys" / "ttyS2" / "device");  // a placeholder without a driver
  }
  std::string Dev(const char* name) const { return fs::canonical(root / "dev" / name).string(); }

  test::TempFolder folder{"stbflash-ports"};
  const fs::path root = folder.Root();
};

TEST_F(PortTree, FindsAdaptersByIdAndOnlyTheBuiltInPortsThatAreThere) {
  std::vector<std::string> asked;
  const auto isUart = [&](const std::string& device) {
    asked.push_back(fs::path(device).filename().string());
    return device.find("ttyS1") == std::string::npos;  // ttyS1 has a driver but no UART
  };
  const std::vector<SerialPortEntry> expected = {
      {Dev("ttyACM0"), "ttyACM0"},
      {Dev("ttyS0"), "ttyS0"},
      {Dev("ttyUSB0"), "ttyUSB0"},
      {Dev("ttyUSB1"), "usb-Adapter_A-if00-port0"},
  };
  EXPECT_EQ(ScanSerialPorts({root / "dev", root / "sys"}, isUart), expected);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"ttyS0", "ttyS1"}))
      << "only ports with a driver are asked";
}

TEST_F(PortTree, MissingFoldersGiveAnEmptyList) {
  EXPECT_TRUE(ScanSerialPorts({root / "nothing", root / "nothing-either"}, nullptr).empty());
}

}  // namespace
}  // namespace stb
