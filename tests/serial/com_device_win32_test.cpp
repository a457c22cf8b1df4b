// The Win32 backend on a COM device that fails as real ones do (fake_com_device_win32.h): the
// port's contract on it, damage reported by ClearCommError's flags, and a device that goes away
// with each error a driver gives for it, while a read or a write waits.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "tests/serial/fake_com_device_win32.h"
#include "tests/serial/serial_port_contract.h"

namespace stb::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Win32LineSettings, EightDataBitsEvenParityOneStopBitNoFlowControl) {
  FakeComPeer peer;
  CSerialPort port(peer.MakeBackend());
  ASSERT_EQ(port.Open(peer.Device(), 57600), 1) << port.LastOpenErrorText();
  const DCB dcb = peer.Settings();
  EXPECT_EQ(dcb.BaudRate, 57600u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.fParity, 1u);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.fBinary, 1u);
  EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
  EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.fInX, 0u);
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
  EXPECT_EQ(dcb.fErrorChar, 0u) << "a damaged byte must not be replaced";
  EXPECT_EQ(dcb.fNull, 0u) << "NUL bytes are data";
  EXPECT_EQ(dcb.fAbortOnError, 0u);
}

// Windows says that something came damaged since the port last looked, not which byte: the read
// that meets the report fails (counted once), and the bytes queued then come as they stand.
TEST(Win32DamagedBytes, EachReceptionErrorFailsTheNextReadOnceThenTheQueuedBytesCome) {
  const struct {
    const char* name;
    DWORD errors;
  } cases[] = {
      {"parity", CE_RXPARITY},       {"framing", CE_FRAME},
      {"break", CE_BREAK},           {"overrun", CE_OVERRUN},
      {"queue overflow", CE_RXOVER}, {"parity and framing", CE_RXPARITY | CE_FRAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComPeer peer;
    CSerialPort port(peer.MakeBackend());
    port.SetPollLength(1ms);
    ASSERT_EQ(port.Open(peer.Device(), kContractBaud), 1) << port.LastOpenErrorText();
    peer.Send("AB");
    peer.SendWithErrors('C', c.errors);
    peer.Send("DE");
    char buffer[8] = {};
    EXPECT_EQ(port.ReadExact(buffer, 5, 2000), 0);
    EXPECT_EQ(port.LastFailure(), "a byte came with a parity or framing error");
    EXPECT_EQ(port.ReadExact(buffer, 5, 2000), 1) << port.LastFailure();
    EXPECT_EQ(std::string(buffer, 5), "ABCDE");
    EXPECT_EQ(port.Counts().damaged, 1u);
    EXPECT_EQ(port.Counts().good, 5u);
    EXPECT_EQ(port.Close(), 1);
    EXPECT_EQ(peer.Misuse(), "");
  }
}

// A damaged byte that comes while a read waits for it ends that read, well before its budget.
TEST(Win32DamagedBytes, ADamagedByteEndsTheReadWaitingForIt) {
  FakeComPeer peer;
  CSerialPort port(peer.MakeBackend());
  port.SetPollLength(1ms);
  ASSERT_EQ(port.Open(peer.Device(), kContractBaud), 1) << port.LastOpenErrorText();
  std::atomic<int> result{-1};
  std::thread reader([&] {
    char byte = 0;
    result = port.ReadExact(&byte, 1, 60000);  // a minute
  });
  ASSERT_TRUE(peer.ReadPending(5s));
  const auto sent = Clock::now();
  peer.SendDamaged('x');
  reader.join();
  EXPECT_LT(Clock::now() - sent, 5s);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(port.LastFailure(), "a byte came with a parity or framing error");
  EXPECT_EQ(port.Counts().damaged, 1u);
}

// The errors a driver gives when its device goes away (a USB adapter pulled out, its driver
// stopped): the transfer in progress ends at once and says the device failed, not that the run
// was stopped, and every later call fails at once, with no wait spent on the dead device.
TEST(Win32PortVanishes, TheTransferInProgressAndEverythingAfterItFailAtOnce) {
  const struct {
    const char* name;
    DWORD error;
  } cases[] = {
      {"ERROR_BAD_COMMAND", ERROR_BAD_COMMAND},
      {"ERROR_DEVICE_REMOVED", ERROR_DEVICE_REMOVED},
      {"ERROR_OPERATION_ABORTED", ERROR_OPERATION_ABORTED},
      {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    for (const bool whileWriting : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (whileWriting ? ", while a write waits" : ", while a read waits"));
      FakeComPeer peer(c.error);
      CSerialPort port(peer.MakeBackend());
      port.SetPollLength(1ms);
      ASSERT_EQ(port.Open(peer.Device(), kContractBaud), 1) << port.LastOpenErrorText();
      std::atomic<int> result{-1};
      std::thread worker;
      if (whileWriting) {
        // More than the line holds, and nobody reads it: the write waits for room.
        worker = std::thread([&] {
          const std::string data(64 * 1024, 'w');
          result = port.WriteBytes(data.data(), static_cast<int>(data.size()));
        });
        ASSERT_TRUE(peer.WritePending(5s));
      } else {
        worker = std::thread([&] {
          char byte = 0;
          result = port.ReadExact(&byte, 1, 60000);  // a minute
        });
        ASSERT_TRUE(peer.ReadPending(5s));
      }
      const auto gone = Clock::now();
      ASSERT_TRUE(peer.HangUp());
      worker.join();
      EXPECT_LT(Clock::now() - gone, 5s);
      if (whileWriting) {
        EXPECT_LT(result, 64 * 1024);
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(port.LastFailure(), "the device failed (unplugged or hung up?)");
      }

      char buffer[2];
      const auto after = Clock::now();
      EXPECT_EQ(port.ReadExact(buffer, 2, 60000), 0);
      EXPECT_EQ(port.LastFailure(), "the device failed (unplugged or hung up?)");
      EXPECT_EQ(port.ReadEach(buffer, 2, 60000), 0);
      EXPECT_EQ(port.ReadAvailable(buffer, 2), 0);
      EXPECT_EQ(port.SendEchoed("ab", 2, 60000), 0);
      EXPECT_EQ(port.WriteBytes("x", 1), 0);
      EXPECT_LT(Clock::now() - after, 5s);
      EXPECT_EQ(port.Close(), 1);
      EXPECT_EQ(peer.Misuse(), "");
    }
  }
}

}  // namespace
}  // namespace stb::test

STB_SERIAL_PORT_CONTRACT(Win32Device,
                         (LineUnderTest{"fakecom", [] { return std::make_unique<FakeComPeer>(); }}))
