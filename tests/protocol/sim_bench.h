// A bench for end-to-end runs: a simulated receiver on a pseudo-terminal, the state that talks to
// it through the real serial port, and a stand-in for the wizard that answers the worker's
// messages as the pages do. Members are declared so that the state (and any worker it runs) goes
// first, then the view it reports to, then the receiver.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/sim_receiver.h"
#include "state/upgrade_state.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_folder.h"

namespace stb::test {

using Bytes = std::vector<std::uint8_t>;

// Pauses a hundred times shorter; polls of the default length (a poll returns as soon as bytes
// are there).
inline constexpr Timing kQuick{std::chrono::microseconds(10), 100};

// The pages' part: WM_TRANSFER_DONE brings page 3 on view, whose activation releases the burn.
class WizardStandIn : public RecordingView {
 public:
  void Post(Window to, unsigned message) override;
  CUpgradeState* sheet = nullptr;
  bool releaseBurn = true;
};

class SimBench {
 public:
  explicit SimBench(sim::SimConfig config, Timing timing = kQuick);
  ~SimBench();
  SimBench(const SimBench&) = delete;
  SimBench& operator=(const SimBench&) = delete;

  // Writes the image into the bench's folder and chooses it as page 1's browse button does.
  void LoadImage(const Bytes& image);
  // Page 1's Next in upgrade mode with the type at this list position.
  int ChooseType(int position);
  // One upgrade run on the calling thread, as the worker runs it.
  int Upgrade();
  // Page 1's Next in dump mode and a dump run on the calling thread. The file's path is Path(name).
  int Dump(const std::string& name = "dump.bin");

  std::string Path(const std::string& name) const { return m_dir.Path(name); }
  static Bytes ReadFile(const std::string& path);
  // What the monitor made of the host's bytes, in order ("command version", "frame 3 ok"...).
  std::vector<std::string> MonitorEvents() const;
  // The lines the host sent, as the monitor read them: "version", "move 33554432 4096"...
  std::vector<std::string> Commands() const;
  // The host's bytes, as the receiver got them.
  Bytes HostBytes() const;

  TempFolder m_dir{"stbflash-protocol"};
  sim::SimReceiver receiver;
  WizardStandIn view;
  CUpgradeState sheet;
};

// The state a failed upgrade run leaves: page 2's failure text, Back and Cancel enabled, the port
// closed, the run's tables released, and no burn reported.
void ExpectFailedUpgrade(const SimBench& bench);
// The receiver got no "address", "move", "transfer" or "transferraw": nothing of the new flash.
void ExpectNoTransfer(const SimBench& bench);

// The flash a receiver holds after an upgrade, built from the image's layout alone: "allcode"
// sends the file's first bytes up to entry 0's length and then every block at its own offset; one
// block sends that block and keeps the receiver's other blocks where they are; the whole file goes
// to offset 0. Regions nobody wrote keep what the flash held before.
enum class UpgradeKind { Allcode, OneBlock, WholeFile };
Bytes ExpectedFlash(const Bytes& before, const Bytes& image, std::uint32_t allcodeLength,
                    UpgradeKind kind, int block = 0);

// A small image: loader, main code (followed by a gap), fonts, settings. seed varies the data.
Bytes SampleImage(std::uint32_t seed);

// Checks the condition every few milliseconds until it holds (true) or timeoutMs passed.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

std::size_t CountOf(const std::vector<std::string>& lines, const std::string& line);
bool Contains(const Bytes& haystack, std::string_view needle);

}  // namespace stb::test
