// The Windows port list of the wizard: COM1 to COM8 as always, then the higher ports that exist.
#include "wizard/logic/com_port_catalog.h"

#include <gtest/gtest.h>

namespace stb::wizard {
namespace {

TEST(ComPortCatalog, KeepsTheEightNumberedPortsFirstAndAddsTheHigherOnesThatExist) {
  std::vector<SerialPortEntry> found = {
      {"COM3", "Communications Port (COM3)"},  // already among the eight
      {"COM9", "\\Device\\Serial8"},           // a kernel name says nothing
      {"COM10", "Prolific USB-to-Serial Comm Port (COM10)"},
      {"COM12", "USB-SERIAL CH340"},  // a name that does not say its port
      {"LPT1", "Printer Port (LPT1)"},
  };
  CComPortCatalog ports([&] { return found; });
  const std::vector<std::string> expected = {"COM1",
                                             "COM2",
                                             "COM3",
                                             "COM4",
                                             "COM5",
                                             "COM6",
                                             "COM7",
                                             "COM8",
                                             "COM9",
                                             "Prolific USB-to-Serial Comm Port (COM10)",
                                             "USB-SERIAL CH340 (COM12)"};
  EXPECT_EQ(ports.Names(), expected);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ports.DeviceFor(i), "") << "opened by number: " << i;
  EXPECT_EQ(ports.DeviceFor(8), "COM9");
  EXPECT_EQ(ports.DeviceFor(9), "COM10");
  EXPECT_EQ(ports.DeviceFor(10), "COM12");
  EXPECT_EQ(ports.DeviceFor(11), "");
  EXPECT_EQ(ports.DeviceFor(-1), "");

  // The devices follow the list as last shown: an adapter unplugged since drops out of both.
  found.erase(found.begin() + 2);
  ASSERT_EQ(ports.Names().size(), 10u);
  EXPECT_EQ(ports.DeviceFor(9), "COM12");
}

TEST(ComPortCatalog, WithoutHigherPortsListsTheEightAlone) {
  CComPortCatalog ports([] { return std::vector<SerialPortEntry>{}; });
  EXPECT_EQ(ports.Names(), CNumberedPortCatalog().Names());
}

}  // namespace
}  // namespace stb::wizard
