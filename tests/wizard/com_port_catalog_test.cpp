// The port lists of the wizard: on Windows COM1 to COM8 as always, then the higher ports that
// exist, each that exists by its adapter's name; on Linux the ports found, by device and name.
#include "wizard/logic/com_port_catalog.h"
#include "wizard/logic/device_port_catalog.h"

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
                                             "Communications Port (COM3)",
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
  // The list keeps a choice by its port, whatever the entry's name.
  EXPECT_EQ(ports.PortOf(2), "COM3");
  EXPECT_EQ(ports.PortOf(10), "COM12");
  EXPECT_EQ(ports.PortOf(11), "");
  EXPECT_EQ(ports.PortOf(-1), "");

  // The devices follow the list as last shown: an adapter unplugged since drops out of both.
  found.erase(found.begin() + 2);
  ASSERT_EQ(ports.Names().size(), 10u);
  EXPECT_EQ(ports.DeviceFor(9), "COM12");
}

TEST(DevicePortCatalog, ShowsEachPortByDeviceAndNameAndOpensItsDevice) {
  std::vector<SerialPortEntry> found = {
      {"/dev/ttyUSB0", "usb-FTDI_FT232R-if00-port0"}, {"/dev/ttyS0", "ttyS0"}, {"/dev/ttyS1", ""}};
  CDevicePortCatalog ports([&] { return found; });
  EXPECT_EQ(ports.Names(), (std::vector<std::string>{"/dev/ttyUSB0 (usb-FTDI_FT232R-if00-port0)",
                                                     "/dev/ttyS0 (ttyS0)", "/dev/ttyS1"}));
  EXPECT_EQ(ports.DeviceFor(0), "/dev/ttyUSB0");
  EXPECT_EQ(ports.PortOf(2), "/dev/ttyS1");
  // No port chosen opens no port of the machine.
  EXPECT_EQ(ports.DeviceFor(-1), "/dev/null");
  EXPECT_EQ(ports.DeviceFor(3), "/dev/null");
  EXPECT_EQ(ports.PortOf(3), "");
}

TEST(ComPortCatalog, WithoutHigherPortsListsTheEightAlone) {
  CComPortCatalog ports([] { return std::vector<SerialPortEntry>{}; });
  EXPECT_EQ(ports.Names(), CNumberedPortCatalog().Names());
}

}  // namespace
}  // namespace stb::wizard
