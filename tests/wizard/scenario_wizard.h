// A whole wizard under test, on the window system this test program was built for: the real
// windows, the page logic, a simulated receiver of the scenario's own behind the port list's last
// entry, the machine's ports before it as the scenario sets them, the sample image in a folder of
// the test's own, and the user's hands and eyes (IWizardDriver). Every scenario is written once
// against this and runs on each window system under the same name: Qt (offscreen) on Linux, Win32
// under wine.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_control.h"
#include "serial/port_list.h"
#include "sim/sim_config.h"
#include "tests/support/temp_folder.h"
#include "tests/wizard/wizard_samples.h"
#include "wizard/logic/wizard_driver.h"

namespace stb::sim {
class SimReceiver;
}  // namespace stb::sim

namespace stb::wizard {
class CMyPropertySheet;
}  // namespace stb::wizard

namespace stb::wizard::test {

using namespace std::chrono_literals;

// The application's title the wizard under test gives its boxes.
inline constexpr std::string_view kAppTitle = "stbflash-wizard";

struct ScenarioOptions {
  sim::SimConfig receiver = SmallReceiver();
  Timing timing = FastTiming();
  // Ports listed before the receiver's entry (UnopenablePort()); the first entry is chosen at
  // first.
  std::vector<SerialPortEntry> portsFirst;
  // The image file the scenario chooses (ImagePath()).
  std::vector<std::uint8_t> image = SampleImage();
  // The receiver is the program's own simulated receiver, behind the program's own port list, on
  // every window system: started only once a run opens it, and the list's ports are portsFirst
  // until SetMachinePorts. Otherwise a window system whose program had none may serve the
  // receiver another way (Win32: stbsim under wine, behind a port list of the test's).
  bool programReceiver = false;
};

// A port of this window system that no machine has: opening it fails.
SerialPortEntry UnopenablePort();

// The scenario's receiver as its wire log shows it.
class IScenarioReceiver {
 public:
  virtual ~IScenarioReceiver() = default;
  // What its boot monitor made of the line so far, in order ("command burn", "abort", ...).
  virtual std::vector<std::string> Events() const = 0;
  // Every byte the wizard sent it, in order.
  virtual std::vector<std::uint8_t> HostBytes() const = 0;
  // Its flash: as it is now, or as saved after its last burn.
  virtual std::vector<std::uint8_t> Flash() const = 0;
};

// A simulated receiver inside the test program, as the scenarios see it.
std::unique_ptr<IScenarioReceiver> InProgramReceiver(const sim::SimReceiver& receiver);

// The window system's part of a wizard under test: made by the toolkit's own file.
class IScenarioToolkit {
 public:
  virtual ~IScenarioToolkit() = default;
  virtual IWizardDriver& Driver() = 0;
  virtual CMyPropertySheet& Sheet() = 0;
  // The receiver, once it runs (the program's own starts when the run opens its port).
  virtual IScenarioReceiver* Receiver() = 0;
  // From now on the machine's ports are these; the wizard hears of it at AnnouncePortChange.
  virtual void SetMachinePorts(std::vector<SerialPortEntry> ports) = 0;
  // The window system tells the wizard that ports came or went, as it does for a real adapter.
  virtual void AnnouncePortChange() = 0;
};
std::unique_ptr<IScenarioToolkit> MakeScenarioToolkit(const ScenarioOptions& options,
                                                      const stb::test::TempFolder& folder);

class ScenarioWizard {
 public:
  explicit ScenarioWizard(ScenarioOptions options = {});
  ~ScenarioWizard();
  ScenarioWizard(const ScenarioWizard&) = delete;
  ScenarioWizard& operator=(const ScenarioWizard&) = delete;

  IWizardDriver& Driver() { return m_toolkit->Driver(); }
  IScenarioToolkit& Toolkit() { return *m_toolkit; }
  CMyPropertySheet& Sheet() { return m_toolkit->Sheet(); }
  // The receiver; a test failure and a receiver that has seen nothing when it does not run.
  IScenarioReceiver& Receiver();
  const std::filesystem::path& Folder() const { return m_folder.Root(); }
  std::string ImagePath() const;

  // The user's hands (wizard_driver.h).
  bool Click(int id) { return Driver().Click(id); }
  void TypePath(std::string_view path) { Driver().TypePath(path); }
  bool ChooseListEntry(int id, int index) { return Driver().ChooseListEntry(id, index); }
  void PressKey(Key key) { Driver().PressKey(key); }
  void PressAlt(char32_t letter) { Driver().PressAlt(letter); }
  void AnswerFileDialog(std::optional<std::string> path) {
    Driver().AnswerFileDialog(std::move(path));
  }
  // Page 1 in upgrade mode with the scenario's image and a type chosen.
  void ChooseUpgrade(int type);
  // Adapters plugged in or pulled out: the machine's ports become these, and the wizard hears of
  // it.
  void SetMachinePorts(std::vector<SerialPortEntry> ports) {
    m_toolkit->SetMachinePorts(std::move(ports));
    m_toolkit->AnnouncePortChange();
  }

  // Message boxes are answered at once: with the queued answers in order, else OK (No for a
  // question). Held boxes stay open until the test answers them.
  void QueueBoxAnswer(BoxAnswer answer) { m_boxAnswers.push_back(answer); }
  void HoldBoxes(bool hold) { m_holdBoxes = hold; }
  const std::vector<BoxSeen>& Boxes() const { return m_boxes; }

  // What the user sees.
  int Page() { return Driver().Page(); }
  bool Shown(int id) { return Driver().Shown(id); }
  bool Enabled(int id) { return Driver().Enabled(id); }
  std::string Text(int id) { return Driver().Text(id); }
  int Progress(int id) { return Driver().Progress(id); }
  int ListSelection(int id) { return Driver().ListSelection(id); }
  std::vector<std::string> ListEntries(int id) { return Driver().ListEntries(id); }
  bool Checked(int id) { return Driver().Checked(id); }
  int Focused() { return Driver().Focused(); }
  bool Frozen() { return Driver().Frozen(); }
  bool WindowShown() { return Driver().WindowShown(); }
  // Whether the wizard has closed, and how.
  std::optional<WizardResult> Result();

  // Serves the window system until done() holds; false after timeout.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    return Driver().WaitFor(done, timeout);
  }
  // The receiver's events that start with prefix.
  std::size_t Events(std::string_view prefix);
  // Serves the window system until the receiver has logged count such events.
  bool WaitForEvents(std::string_view prefix, std::size_t count,
                     std::chrono::milliseconds timeout = 20s);

 private:
  BoxAnswer OnBox(const BoxSeen& box);

  stb::test::TempFolder m_folder{"stbflash-wizard"};
  std::unique_ptr<IScenarioToolkit> m_toolkit;
  std::vector<BoxAnswer> m_boxAnswers;
  std::vector<BoxSeen> m_boxes;
  bool m_holdBoxes = false;
};

}  // namespace stb::wizard::test
