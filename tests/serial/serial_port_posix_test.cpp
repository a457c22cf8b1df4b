// What only the POSIX backend shows, on real pseudo-terminals: opening and its failures (missing
// device, not a terminal, permissions, a second opener), and the termios line settings. The port's
// contract runs here on pseudo-terminals too (the last line).
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/line_settings_posix.h"
#include "serial/port_access.h"
#include "serial/serial_port.h"
#include "tests/serial/pty_peer.h"
#include "tests/serial/serial_port_contract.h"

namespace stb {
namespace {

using namespace std::chrono_literals;
using test::ExpectClosedPortRefusesIo;
using test::PtyPeer;

constexpr int kBaud = 115200;

TEST(SerialPortOpen, FailureLeavesThePortClosedAndSaysWhy) {
  const auto folder = std::filesystem::temp_directory_path();
  struct Case {
    std::string device;
    OpenError error;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"/dev/stbflash-no-such-port", OpenError::NoSuchDevice, "no such serial port"},
      {"/dev/null", OpenError::NotASerialPort, "is not a serial port"},
      {folder.string(), OpenError::NotASerialPort, "is not a serial port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    CSerialPort port;
    EXPECT_EQ(port.Open(c.device, kBaud), 0);
    EXPECT_EQ(port.LastOpenError(), c.error);
    EXPECT_NE(port.LastOpenErrorText().find(c.device), std::string::npos)
        << port.LastOpenErrorText();
    EXPECT_NE(port.LastOpenErrorText().find(c.says), std::string::npos) << port.LastOpenErrorText();
    ExpectClosedPortRefusesIo(port);
  }
  CSerialPort unnumbered;
  EXPECT_EQ(unnumbered.Open(0, kBaud), 0);
  EXPECT_EQ(unnumbered.LastOpenError(), OpenError::NoSuchDevice);
  ExpectClosedPortRefusesIo(unnumbered);
}

TEST(SerialPortOpen, PermissionDeniedSaysWhoMayOpenIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator opens every device";
  PtyPeer peer;
  ASSERT_EQ(::chmod(peer.Device().c_str(), 0), 0);
  CSerialPort port;
  EXPECT_EQ(port.Open(peer.Device(), kBaud), 0);
  EXPECT_EQ(port.LastOpenError(), OpenError::PermissionDenied);
  // The hint of the device's own group and mode, as the list of ports gives it.
  EXPECT_NE(port.LastOpenErrorText().find(AccessHintFor(peer.Device())), std::string::npos)
      << port.LastOpenErrorText();
}

TEST(SerialPortOpen, SecondOpenerIsTurnedAwayAsBusy) {
  PtyPeer peer;
  CSerialPort first;
  CSerialPort second;
  ASSERT_EQ(first.Open(peer.Device(), kBaud), 1) << first.LastOpenErrorText();
  EXPECT_EQ(first.LastOpenErrorText(), "");

  EXPECT_EQ(second.Open(peer.Device(), kBaud), 0);
  EXPECT_EQ(second.LastOpenError(), OpenError::Busy);
  EXPECT_NE(second.LastOpenErrorText().find("in use by another program"), std::string::npos);
  EXPECT_FALSE(second.IsOpen());

  first.Close();
  EXPECT_EQ(second.Open(peer.Device(), kBaud), 1) << second.LastOpenErrorText();
}

TEST(SerialPortLine, SettingsAreRaw8E1WithoutFlowControlWhateverWasThereBefore) {
  termios tio;
  std::memset(&tio, 0xFF, sizeof tio);  // every flag that must go is set
  MakeLineSettings(tio, B115200);
  EXPECT_EQ(cfgetospeed(&tio), B115200);
  EXPECT_EQ(cfgetispeed(&tio), B115200);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(tio.c_cflag & PARENB, 0u);
  EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  // No software flow control, no translation; received parity is checked and a damaged byte (or
  // a break) is marked in the input, never dropped, stripped or read as a good one.
  EXPECT_EQ(tio.c_iflag &
                (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | IGNPAR | BRKINT | IGNBRK),
            0u);
  EXPECT_EQ(tio.c_iflag & (INPCK | PARMRK), static_cast<tcflag_t>(INPCK | PARMRK));
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST(SerialPortLine, TheDeviceGetsTheSettingsAndOpeningAgainChangesNothing) {
  PtyPeer peer;
  PtyPeer other;
  // A second descriptor on the same device lets the test read the settings the port applied.
  const int observer = ::open(peer.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(observer, 0);
  CSerialPort port;
  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1) << port.LastOpenErrorText();

  // Opening again, even elsewhere and at another rate, keeps the open device and its settings.
  EXPECT_EQ(port.Open(other.Device(), 9600), 1);
  EXPECT_EQ(port.Open(peer.Device(), 9600), 1);

  termios tio{};
  ASSERT_EQ(::tcgetattr(observer, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), B115200);
  EXPECT_EQ(cfgetispeed(&tio), B115200);
  // A pseudo-terminal keeps everything but the parity bit (it carries no parity).
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | IGNPAR), 0u);
  EXPECT_EQ(tio.c_iflag & (INPCK | PARMRK), static_cast<tcflag_t>(INPCK | PARMRK));
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
  ::close(observer);

  EXPECT_EQ(port.WriteBytes("x", 1), 1);
  EXPECT_EQ(peer.Take(1, 2s), "x");
  EXPECT_EQ(other.Take(1, 50ms), "");
}

// What a device keeps of the settings decides whether the line can be used: even parity, and its
// checking, on every device but a pseudo-terminal (which carries no parity bit).
TEST(SerialPortLine, ADeviceWithoutEvenParityIsRefusedUnlessItIsAPseudoTerminal) {
  termios wanted{};
  MakeLineSettings(wanted, B115200);
  struct Case {
    const char* what;
    tcflag_t cflagOff, cflagOn, iflagOff;
    bool pseudoTerminal;
    std::string says;  // empty: accepted
  };
  const Case cases[] = {
      {"everything kept", 0, 0, 0, false, ""},
      {"parity dropped by an adapter", PARENB, 0, 0, false, "does not support even parity"},
      {"odd parity kept instead", 0, PARODD, 0, false, "does not support even parity"},
      {"parity dropped by a pseudo-terminal", PARENB, 0, 0, true, ""},
      {"parity errors not marked", 0, 0, PARMRK, true, "does not report bytes received with"},
      {"another byte size", CSIZE, CS7, 0, false, "does not accept the line settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    termios actual = wanted;
    actual.c_cflag = (actual.c_cflag & ~c.cflagOff) | c.cflagOn;
    actual.c_iflag &= ~c.iflagOff;
    const std::string problem = LineSettingsProblem(wanted, actual, c.pseudoTerminal);
    if (c.says.empty())
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
  // The open error says what the receiver's line needs.
  termios noParity = wanted;
  noParity.c_cflag &= ~static_cast<tcflag_t>(PARENB);
  EXPECT_NE(
      LineSettingsProblem(wanted, noParity, false).find("8 data bits, even parity, 1 stop bit"),
      std::string::npos);
}

}  // namespace
}  // namespace stb

STB_SERIAL_PORT_CONTRACT(Posix, (LineUnderTest{"pty", [] { return std::make_unique<PtyPeer>(); }}))
