// What the command-line tests share: a folder of their own, a simulated receiver on a
// pseudo-terminal, images made on the spot, and the test timing (short pauses).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_receiver.h"
#include "tests/cli/stbflash_process.h"
#include "tests/support/temp_folder.h"

namespace stb::cli::test {

// 10 us polls, every pause a fiftieth of the default one.
inline const std::string kTestTiming = "--timing=10000/50";

inline constexpr std::uint8_t kFlashType = 12;
inline constexpr std::uint32_t kFlashSize = 128 * 1024;

inline sim::SimConfig Receiver(sim::Bytes flash = {}) {
  sim::SimConfig config;
  config.flashType = kFlashType;
  config.flashSize = kFlashSize;
  config.flash = std::move(flash);
  return config;
}

// An image of three blocks (loader, main code, data) about dataBytes long.
std::vector<std::uint8_t> SmallImage(std::uint32_t dataBytes = 6000,
                                     std::uint32_t mainId = 0x01FE0001u);

std::vector<std::uint8_t> ReadFile(const std::string& path);

// The arguments of a run against a receiver on `device`: "PORT" in a case's arguments stands for
// it, and `timing` follows the command.
std::vector<std::string> AgainstReceiver(const std::vector<std::string>& args,
                                         const std::string& device, const std::string& timing);

class CliTest : public ::testing::Test {
 protected:
  stb::test::TempFolder m_dir;

  Finished Run(const std::vector<std::string>& args) { return RunStbflash(args, m_dir.Path("")); }
  std::string Folder() { return m_dir.Path(""); }
};

}  // namespace stb::cli::test
