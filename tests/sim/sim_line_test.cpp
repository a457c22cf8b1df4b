// The line itself: paced wire time, a host that reopens the device or stops reading, the readable
// wire log, and stopping.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "host_line.h"
#include "sim/sim_receiver.h"
#include "tests/support/temp_folder.h"

namespace stb::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST(SimLine, PacedBytesTakeTheirWireTime) {
  SimConfig config;
  config.paced = true;
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  const std::string bytes(1000, 'a');
  const auto start = Clock::now();
  host.Write(bytes);
  const std::string echoes = host.ReadText(1000, 10s);
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(echoes, bytes);
  // 1000 characters of 11 bits at 115200 baud: 95.5 ms at the very least (never an upper bound).
  EXPECT_GE(elapsed, 95ms);
}

TEST(SimLine, HostMayCloseAndReopenTheDevice) {
  SimReceiver sim({});
  HostLine host(sim.DevicePath());
  ASSERT_TRUE(host.Handshake());
  for (int i = 0; i < 3; ++i) {
    host.Close();
    host.Reopen();
    EXPECT_TRUE(host.Handshake());
  }
  EXPECT_EQ(sim.Failure(), "");
  EXPECT_EQ(sim.Counters().commands, 4u);
}

TEST(SimLine, ReplyWaitsForAHostThatIsNotReading) {
  SimConfig config;
  config.faults.versionLength = 65535;  // more than the pseudo-terminal holds
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  ASSERT_EQ(host.SendEchoed("version\r"), "version\r");
  std::this_thread::sleep_for(300ms);
  const Bytes reply = host.Read(65535 + 6, 10s);
  ASSERT_EQ(reply.size(), 65541u);
  const Bytes payload(reply.begin() + 2, reply.end() - 4);
  EXPECT_EQ(reply[0], 0xFF);
  EXPECT_EQ(reply[1], 0xFF);
  EXPECT_EQ(payload[0], 5);
  EXPECT_EQ(Bytes(reply.end() - 4, reply.end()), Crc32Bytes(payload));
  EXPECT_TRUE(host.Handshake());
}

TEST(SimLine, WireLogFileShowsBytesAndEventsForPeople) {
  stb::test::TempFolder folder;
  SimConfig config;
  config.wireLogPath = folder.Path("wire.log");
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  ASSERT_TRUE(host.Handshake());
  ASSERT_EQ(host.SendEchoed("version\r"), "version\r");
  ASSERT_EQ(host.Read(8).size(), 8u);
  sim.Stop();

  std::ifstream in(config.wireLogPath);
  std::stringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  EXPECT_NE(content.find("host>  76 "), std::string::npos) << content;
  EXPECT_NE(content.find("event  command comtest 10\n"), std::string::npos);
  EXPECT_NE(content.find("event  command version\n"), std::string::npos);
  EXPECT_NE(content.find("<recv  0D 00 02 05 00 "), std::string::npos)
      << "the last echo and the reply on one line";
}

TEST(SimLine, StopReturnsWhilePacedOutputIsStillGoing) {
  SimConfig config;
  config.paced = true;
  config.faults.versionLength = 7000;  // about 0.7 s on the wire
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  host.Write("version\r");
  ASSERT_EQ(host.ReadText(8, 5s), "version\r");
  const auto start = Clock::now();
  sim.Stop();
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_LT(host.Read(7006, 200ms).size(), 7006u) << "the reply was cut short by the stop";
}

}  // namespace
}  // namespace stb::sim::test
