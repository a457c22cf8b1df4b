// The port over the Win32 backend: the contract suite on two COM ports joined by a null-modem
// cable (com_pair_peer_win32.h), and what only Windows names show: COM numbers above 9 in the
// device namespace, a port typed in any case or with the namespace, a device that is no port.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "tests/serial/com_pair_peer_win32.h"
#include "tests/serial/serial_port_contract.h"

namespace stb::test {
namespace {

TEST(Win32PortNames, PortNumbersNameComDevicesAndTheNamespaceAboveNine) {
  EXPECT_EQ(CSerialPort::DeviceForPortNumber(1), "COM1");
  EXPECT_EQ(CSerialPort::DeviceForPortNumber(9), "COM9");
  EXPECT_EQ(CSerialPort::DeviceForPortNumber(10), "\\\\.\\COM10");
  EXPECT_EQ(CSerialPort::DeviceForPortNumber(0), "");
}

TEST(Win32PortOpen, FailureLeavesThePortClosedAndSaysWhy) {
  struct Case {
    std::string device;
    OpenError error;
    std::string says;
  };
  // Never COM1 to COM4: wine maps them to the machine's own serial devices.
  const Case cases[] = {
      {"\\\\.\\COM249", OpenError::NoSuchDevice, "\\\\.\\COM249: no such serial port"},
      {"\\\\.\\NUL", OpenError::NotASerialPort, "\\\\.\\NUL is not a serial port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    CSerialPort port;
    EXPECT_EQ(port.Open(c.device, kContractBaud), 0);
    EXPECT_EQ(port.LastOpenError(), c.error);
    EXPECT_EQ(port.LastOpenErrorText(), c.says);
    ExpectClosedPortRefusesIo(port);
  }
}

// The port under test, typed as a technician might: "com5" and "\\.\COM5" open "COM5".
TEST(Win32PortOpen, AnySpellingOfTheNameOpensThePort) {
  ComPairPeer peer;
  std::string lower = peer.Device();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& name : {lower, "\\\\.\\" + peer.Device()}) {
    SCOPED_TRACE(name);
    CSerialPort port(MakeReopenableComBackend());
    ASSERT_EQ(port.Open(name, kContractBaud), 1) << port.LastOpenErrorText();
    EXPECT_EQ(port.LastOpenErrorText(), "");
    // Already open: the port keeps its device and settings, whatever is asked.
    EXPECT_EQ(port.Open("COM250", 9600), 1);
    EXPECT_EQ(port.WriteBytes("ok", 2), 2);
    EXPECT_EQ(peer.Take(2, std::chrono::seconds(5)), "ok");
  }
}

}  // namespace
}  // namespace stb::test

STB_SERIAL_PORT_CONTRACT(Win32,
                         (LineUnderTest{"com", [] { return std::make_unique<ComPairPeer>(); }}))
