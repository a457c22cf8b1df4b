// The whole wizard on Qt (offscreen) for tests: the sheet window, the page logic, a simulated
// receiver behind the last entry of the port list, a sample image, and the user's hands: clicks,
// typed text, answers to file dialogs and message boxes.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QString>

#include "base/run_control.h"
#include "serial/port_list.h"
#include "sim/sim_config.h"
#include "tests/support/temp_folder.h"
#include "tests/wizard/wizard_samples.h"
#include "wizard/logic/page_view.h"

namespace stb::sim {
class SimReceiver;
}

namespace stb::wizard {
class CDevicePortCatalog;
class CMyPropertySheet;
class CSimulatedPortCatalog;
class CQtFrontEnd;
class CSheetWindow;
class CBoxWatcher;
}  // namespace stb::wizard

namespace stb::wizard::test {

using namespace std::chrono_literals;

// The application's title the harness gives its boxes.
inline constexpr const char* kAppTitle = "stbflash-wizard";

// A small receiver: 256 KiB of erased flash, answering at once.
sim::SimConfig SmallReceiver();

struct HarnessOptions {
  sim::SimConfig receiver = SmallReceiver();
  Timing timing = FastTiming();
  // Listed before the simulated receiver, which is therefore entry ports.size().
  std::vector<SerialPortEntry> ports;
  // The image file the tests choose (ImagePath()).
  std::vector<std::uint8_t> image = SampleImage();
};

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  bool question;  // Yes and No rather than OK
};

class WizardHarness {
 public:
  explicit WizardHarness(HarnessOptions options = {});
  ~WizardHarness();

  CSheetWindow& Window();
  CMyPropertySheet& Sheet();
  // The simulated receiver, once the wizard has started it.
  sim::SimReceiver* Receiver();
  // The machine's ports change to these, and the front end hears of it as from its port watch.
  void SetMachinePorts(std::vector<SerialPortEntry> ports);
  const std::filesystem::path& Folder() const { return m_Folder.Root(); }
  // The options' image, written into the folder.
  std::string ImagePath() const;

  // The user's hands. A click on a disabled control does nothing, as for the user.
  void Click(int id);
  void TypePath(const std::string& path);
  void ChooseListEntry(int id, int index);
  // Answers the next file dialogs in order (nothing: the user cancels).
  void AnswerFileDialog(std::optional<std::string> path);
  const std::vector<FileDialogRequest>& FileDialogs() const { return m_FileDialogs; }
  // Message boxes are answered at once: with the queued answers in order, else OK (No for a
  // question). Held boxes stay open until the test acts.
  void QueueBoxAnswer(QMessageBox::StandardButton answer);
  void HoldBoxes(bool hold) { m_bHoldBoxes = hold; }
  const std::vector<SeenBox>& Boxes() const { return m_Boxes; }
  // The box on view, if any.
  QMessageBox* OpenBox() const;

  // What the user sees.
  int Page() const;
  bool Shown(int id) const;  // not hidden, whatever page is on view
  bool Enabled(int id) const;
  QString Text(int id) const;
  int Progress(int id) const;
  QStringList ListEntries(int id) const;
  int ListSelection(int id) const;
  bool Checked(int id) const;
  // Whether the wizard has closed, and how.
  std::optional<WizardResult> Result() const;

  // Serves events until done() holds; false after timeout.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);

 private:
  void OnBox(QMessageBox& box);

  stb::test::TempFolder m_Folder{"stbflash-wizard"};
  std::vector<SerialPortEntry> m_MachinePortList;
  std::unique_ptr<CDevicePortCatalog> m_pMachinePorts;
  std::unique_ptr<CSimulatedPortCatalog> m_pPorts;
  std::unique_ptr<CQtFrontEnd> m_pFrontEnd;
  std::unique_ptr<CMyPropertySheet> m_pSheet;
  std::unique_ptr<CBoxWatcher> m_pBoxes;
  std::vector<std::optional<std::string>> m_FileAnswers;
  std::vector<FileDialogRequest> m_FileDialogs;
  std::vector<QMessageBox::StandardButton> m_BoxAnswers;
  std::vector<SeenBox> m_Boxes;
  bool m_bHoldBoxes = false;
};

// The simulated receiver's events that start with prefix.
std::vector<std::string> ReceiverEvents(sim::SimReceiver& receiver, std::string_view prefix);

}  // namespace stb::wizard::test
