// The connect phase and a command against the simulated receiver at the real wire pace: the
// handshake survives a wrong echo, and the line is ready for the first command afterwards. The
// same on both lines the receiver is served on: the port's code above its backend is the same.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/command_channel.h"
#include "sim/sim_receiver.h"
#include "state/upgrade_state.h"
#include "tests/support/recording_view.h"

namespace stb {
namespace {

using namespace std::chrono_literals;

enum class SimLine { InProgram, PseudoTerminal };

std::unique_ptr<sim::SimReceiver> StartReceiver(const sim::SimConfig& config,
                                                [[maybe_unused]] SimLine line) {
#ifndef _WIN32
  if (line == SimLine::PseudoTerminal) return std::make_unique<sim::SimReceiver>(config);
#endif
  return std::make_unique<sim::SimReceiver>(config, "connect-test");
}

class ConnectOnSimulatedReceiver : public ::testing::TestWithParam<SimLine> {};

TEST_P(ConnectOnSimulatedReceiver, WrongEchoInTheHandshakeIsRetriedAndTheLineServesACommand) {
  sim::SimConfig config;
  config.flashSize = 64 * 1024;
  config.paced = true;
  config.faults.wrongEcho = sim::WrongEcho{"comtest", 13};  // the 'n' of the pattern
  const auto receiver = StartReceiver(config, GetParam());

  CUpgradeState sheet;
  test::RecordingView view;
  sheet.m_pView = &view;
  sheet.m_Run.SetTiming(Timing{std::chrono::microseconds(10), 10});
  sheet.m_Page1.m_strPortDevice = receiver->DevicePath();

  ASSERT_EQ(ConnectPhase(sheet), 1) << sheet.m_Port.LastOpenErrorText();
  EXPECT_TRUE(view.Visible(kIdcPortCheck));
  EXPECT_TRUE(view.Visible(kIdcPortCheckDone));
  EXPECT_EQ(SendCommand(sheet, "address", {0}), 1);

  const auto sent = receiver->Log().ReceivedBytes();
  const std::string wire(sent.begin(), sent.end());
  // Attempt one ends at the wrong echo, then "\r" and a whole handshake, then the command.
  EXPECT_EQ(wire, "comtest 10\rzun\rcomtest 10\rzun  DVB-Saddress 0\r");
  EXPECT_EQ(receiver->Failure(), "");
}

TEST_P(ConnectOnSimulatedReceiver, AReceiverAtOddParityIsReportedAsTheLineSettings) {
  sim::SimConfig config;
  config.flashSize = 64 * 1024;
  config.faults.oddParity = true;  // every byte reaches the port with a parity error
  const auto receiver = StartReceiver(config, GetParam());

  CUpgradeState sheet;
  test::RecordingView view;
  sheet.m_pView = &view;
  sheet.m_Run.SetTiming(Timing{std::chrono::microseconds(10), 100});
  sheet.m_Page1.m_strPortDevice = receiver->DevicePath();

  EXPECT_EQ(ConnectPhase(sheet), 0);
  const auto boxes = view.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, text::kLineSettingsWrong);
  EXPECT_GT(sheet.m_Port.Counts().damaged, 0u);
  EXPECT_EQ(sheet.m_Port.Counts().good, 0u);
  EXPECT_FALSE(view.Visible(kIdcPortCheckDone));
}

std::string LineName(const ::testing::TestParamInfo<SimLine>& info) {
  return info.param == SimLine::InProgram ? "InProgram" : "PseudoTerminal";
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Lines, ConnectOnSimulatedReceiver, ::testing::Values(SimLine::InProgram),
                         LineName);
#else
INSTANTIATE_TEST_SUITE_P(Lines, ConnectOnSimulatedReceiver,
                         ::testing::Values(SimLine::InProgram, SimLine::PseudoTerminal), LineName);
#endif

}  // namespace
}  // namespace stb
