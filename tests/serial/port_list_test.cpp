// Ordering serial devices by name, and the names of Windows ports as people type them.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/com_port_name.h"
#include "serial/port_list.h"

namespace stb {
namespace {

TEST(PortList, NaturalOrderComparesDigitRunsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const std::vector<Case> cases = {
      {"/dev/ttyS2", "/dev/ttyS10", true},
      {"/dev/ttyS10", "/dev/ttyS2", false},
      {"/dev/ttyS1", "/dev/ttyS1", false},
      {"/dev/ttyACM0", "/dev/ttyS0", true},
      {"/dev/ttyS0", "/dev/ttyUSB0", true},
      {"/dev/ttyUSB", "/dev/ttyUSB0", true},
      {"/dev/ttyUSB9x", "/dev/ttyUSB10", true},
      {"port007", "port8", true},
      {"COM2", "COM10", true},
      {"COM10", "COM9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " < " + c.b);
    EXPECT_EQ(NaturalLess(c.a, c.b), c.less);
  }
  // Names equal as numbers still get one fixed order.
  EXPECT_NE(NaturalLess("x01", "x1"), NaturalLess("x1", "x01"));
}

TEST(PortList, EachDeviceOnceWithItsFirstDescriptionInNaturalOrder) {
  const std::vector<SerialPortEntry> found = {
      {"/dev/ttyUSB10", "usb-B"}, {"/dev/ttyUSB2", "usb-A"},     {"/dev/ttyUSB2", "ttyUSB2"},
      {"/dev/ttyS1", "ttyS1"},    {"/dev/ttyUSB10", "ttyUSB10"},
  };
  const std::vector<SerialPortEntry> expected = {
      {"/dev/ttyS1", "ttyS1"},
      {"/dev/ttyUSB2", "usb-A"},
      {"/dev/ttyUSB10", "usb-B"},
  };
  EXPECT_EQ(SortedWithoutDuplicates(found), expected);
}

TEST(ComPortName, EverySpellingOfAComPortAndNothingElse) {
  struct Case {
    const char* name;
    std::optional<int> number;
  };
  const std::vector<Case> cases = {
      {"COM7", 7},
      {"com7", 7},
      {"Com12", 12},
      {"\\\\.\\COM12", 12},
      {"\\\\.\\com255", 255},
      {"COM1", 1},
      {"COM0", std::nullopt},
      {"COM256", std::nullopt},
      {"COM07", std::nullopt},
      {"COM", std::nullopt},
      {"COM7:", std::nullopt},
      {"COM-1", std::nullopt},
      {"LPT1", std::nullopt},
      {"/dev/ttyS0", std::nullopt},
      {"\\\\.\\", std::nullopt},
      {"COM1234567", std::nullopt},
      {"xCOM7", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComPortNumber(c.name), c.number);
  }
  EXPECT_EQ(ComPortName(7), "COM7");
}

}  // namespace
}  // namespace stb
