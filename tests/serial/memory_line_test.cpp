// The line inside the program as programs reach it: by its name, through the backend every port
// has, for as long as the line exists. Its behaviour as a line is the contract suite's
// (serial_port_contract_test.cpp runs on it).
#include <gtest/gtest.h>

#include <stdexcept>

#include "serial/memory_line.h"
#include "serial/serial_port.h"

namespace stb {
namespace {

TEST(MemoryLine, IsOpenedByItsNameOnlyWhileItExists) {
  std::string device;
  {
    CMemoryLine line("receiver-a");
    device = line.Device();
    EXPECT_EQ(device, "memory:receiver-a");
    EXPECT_THROW(CMemoryLine("receiver-a"), std::invalid_argument) << "one line per name";
    CSerialPort port;
    ASSERT_EQ(port.Open(device, 115200), 1);
    const std::uint8_t hello[] = {'h', 'i'};
    line.SendToPort(hello, 2);
    char got[2] = {};
    ASSERT_EQ(port.ReadExact(got, 2, 100000), 1);
    EXPECT_EQ(std::string(got, 2), "hi");
    EXPECT_EQ(port.WriteBytes("ok", 2), 2);
    std::uint8_t taken[2] = {};
    EXPECT_EQ(line.TakeFromPort(taken, 2), 2u);
  }
  CSerialPort port;
  EXPECT_EQ(port.Open(device, 115200), 0) << "the line has gone with its name";
  EXPECT_EQ(port.LastOpenError(), OpenError::NoSuchDevice);
  CMemoryLine again("receiver-a");  // the name is free again
  EXPECT_EQ(port.Open(again.Device(), 115200), 1);
}

TEST(MemoryLine, ANameOfTheMemoryFormNeverReachesTheOperatingSystem) {
  // Were it passed on, a file of that name in the working folder would be opened.
  CSerialPort port;
  EXPECT_EQ(port.Open("memory:nothing-by-this-name", 115200), 0);
  EXPECT_EQ(port.LastOpenError(), OpenError::NoSuchDevice);
  EXPECT_EQ(port.LastOpenErrorText(), "memory:nothing-by-this-name: no such serial port");
}

TEST(MemoryLine, APortLeftOpenOnADestroyedLineFailsAsOnAnUnpluggedAdapter) {
  CSerialPort port;
  {
    CMemoryLine line("receiver-b");
    ASSERT_EQ(port.Open(line.Device(), 115200), 1);
  }
  char byte = 0;
  EXPECT_EQ(port.ReadExact(&byte, 1, 1000), 0);
  EXPECT_EQ(port.WriteBytes("x", 1), 0);
  EXPECT_EQ(port.Close(), 1);
}

TEST(MemoryLine, AWaitOfTheDeviceEndsWhenThePortWritesOrWhenWoken) {
  CMemoryLine line("receiver-c");
  CSerialPort port;
  ASSERT_EQ(port.Open(line.Device(), 115200), 1);
  const auto far = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  line.Wake();
  line.WaitForPort(far);  // returns at once: woken before it began
  ASSERT_EQ(port.WriteBytes("z", 1), 1);
  line.WaitForPort(far);  // returns at once: a byte is waiting
  std::uint8_t taken = 0;
  EXPECT_EQ(line.TakeFromPort(&taken, 1), 1u);
  EXPECT_EQ(taken, 'z');
}

}  // namespace
}  // namespace stb
