#include "cli/simulated_receiver.h"

#include <exception>

#include "serial/memory_line.h"
#include "sim/flash_file.h"
#include "sim/sim_receiver.h"

namespace stb::cli {

namespace {

constexpr const char* kLineName = "simulated-receiver";

}  // namespace

std::string SimulatedReceiverDevice() { return std::string(kMemoryLinePrefix) + kLineName; }

CSimulatedReceiver::CSimulatedReceiver() = default;

CSimulatedReceiver::~CSimulatedReceiver() { Stop(); }

std::string CSimulatedReceiver::Start(const std::string& flashPath) {
  try {
    sim::SimConfig config;
    config.keepWireInMemory = false;  // a --repeat run may go on all day
    config.flashPath = flashPath;
    if (!flashPath.empty()) config.flash = sim::LoadFlashFile(flashPath, sim::FlashSizeOf(config));
    m_receiver = std::make_unique<sim::SimReceiver>(std::move(config), kLineName);
    m_flashPath = flashPath;
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

bool CSimulatedReceiver::Stop() {
  if (!m_receiver) return true;
  m_receiver->Stop();
  // A burn saves the flash at once; a save that failed then is tried once more here.
  const bool saved =
      m_flashPath.empty() || !m_receiver->FlashChangedSinceSave() || m_receiver->SaveFlash();
  m_receiver.reset();
  return saved;
}

}  // namespace stb::cli
