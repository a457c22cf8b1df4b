// The connect phase and a command against the simulated receiver at the real wire pace: the
// handshake survives a wrong echo, and the line is ready for the first command afterwards.
#include <string>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "protocol/command_channel.h"
#include "sim/sim_receiver.h"
#include "state/upgrade_state.h"
#include "tests/support/recording_view.h"

namespace stb {
namespace {

using namespace std::chrono_literals;

TEST(ConnectOnSimulatedReceiver, WrongEchoInTheHandshakeIsRetriedAndTheLineServesACommand) {
  sim::SimConfig config;
  config.flashSize = 64 * 1024;
  config.paced = true;
  config.faults.wrongEcho = sim::WrongEcho{"comtest", 13};  // the 'n' of the pattern
  sim::SimReceiver receiver(config);

  CUpgradeState sheet;
  test::RecordingView view;
  sheet.m_pView = &view;
  sheet.m_Run.SetTiming(Timing{std::chrono::microseconds(10), 10});
  sheet.m_Page1.m_strPortDevice = receiver.DevicePath();

  ASSERT_EQ(ConnectPhase(sheet), 1) << sheet.m_Port.LastOpenErrorText();
  EXPECT_TRUE(view.Visible(kIdcPortCheck));
  EXPECT_TRUE(view.Visible(kIdcPortCheckDone));
  EXPECT_EQ(SendCommand(sheet, "address", {0}), 1);

  const auto sent = receiver.Log().ReceivedBytes();
  const std::string wire(sent.begin(), sent.end());
  // Attempt one ends at the wrong echo, then "\r" and a whole handshake, then the command.
  EXPECT_EQ(wire, "comtest 10\rzun\rcomtest 10\rzun  DVB-Saddress 0\r");
  EXPECT_EQ(receiver.Failure(), "");
}

}  // namespace
}  // namespace stb
