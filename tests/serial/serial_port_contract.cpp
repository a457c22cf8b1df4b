#include "tests/serial/serial_port_contract.h"

#include <chrono>
#include <string>

namespace stb::test {

using namespace std::chrono_literals;

LinePeer& PortContract::NewPeer() {
  m_peers.push_back(GetParam().make());
  return *m_peers.back();
}

void PortContract::TearDown() {
  for (const auto& peer : m_peers) EXPECT_EQ(peer->Misuse(), "") << peer->Device();
}

void PortOnPty::SetUp() {
  port.SetPollLength(1us);
  ASSERT_EQ(port.Open(peer.Device(), kContractBaud), 1) << port.LastOpenErrorText();
}

void PortOnPty::TearDown() {
  port.Close();
  PortContract::TearDown();
}

void ExpectClosedPortRefusesIo(CSerialPort& port) {
  char buffer[4] = {'-', '-', '-', '-'};
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.WriteBytes("a", 1), 0);
  EXPECT_EQ(port.ReadAvailable(buffer, 4), 0);
  EXPECT_EQ(port.ReadExact(buffer, 4, 10), 0);
  EXPECT_EQ(port.SendEchoed("a", 1, 10), 0);
  EXPECT_EQ(port.QueuedBytes(), 0);
  EXPECT_EQ(std::string(buffer, 4), "----");
  EXPECT_EQ(port.Close(), 1);
  EXPECT_EQ(port.Close(), 1);
}

}  // namespace stb::test
