#include "wizard/logic/screenshot_tour.h"

#include <iostream>
#include <utility>

#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "wizard/logic/dialogs.h"

namespace stb::wizard {

namespace {

using namespace std::chrono_literals;

// How long each state may take to come, generous for a slow machine and for wine: the dump of the
// tour's receiver alone takes about 25 s on a paced line.
constexpr auto kDumpLimit = 120s;
constexpr auto kFailureLimit = 30s;
constexpr auto kTransferLimit = 60s;
constexpr auto kFlashLimit = 90s;
constexpr auto kNextReceiverLimit = 30s;
constexpr auto kPortHintLimit = 30s;
constexpr auto kSettleLimit = 60s;

class CTour {
 public:
  CTour(IWizardDriver& driver, TourSetup setup) : m_driver(driver), m_setup(std::move(setup)) {}

  bool Run() {
    // A box that appears is pictured under the name the step gave it, then answered OK.
    m_driver.OnBox([this](const BoxSeen&) {
      Save(m_boxName, /*box=*/true);
      return BoxAnswer::Ok;
    });
    IWizardDriver& d = m_driver;
    const bool done =
        Choose(kIdcPortList, m_setup.receiverEntry) && Step("page1-start") && Click(kIdcDumpMode) &&
        Answer(m_setup.dump) && Click(kIdcBrowse) && Step("page1-dump") && Click(kBtnNext) &&
        // Until the worker's last call: Back and Finish enabled, Cancel disabled.
        Until(
            "the dump",
            [&] {
              return d.Shown(kIdcLoadDone) && d.Enabled(kBtnBack) && d.Enabled(kBtnFinish) &&
                     !d.Enabled(kBtnCancel);
            },
            kDumpLimit) &&
        Step("page2-dump-done") && Click(kBtnBack) && Click(kIdcUpgradeMode) &&
        Answer(m_setup.image) && Click(kIdcBrowse) && Step("page1-upgrade") &&
        // One block on an erased receiver: the block lists cannot match.
        Choose(kIdcTypeList, 1) && Box("box-block-number") && Click(kBtnNext) &&
        Until(
            "the failure",
            [&] {
              return d.Shown(kIdcTransferFailed) && d.Enabled(kBtnBack) && d.Enabled(kBtnCancel);
            },
            kFailureLimit) &&
        Step("page2-failed") && Click(kBtnBack) && Choose(kIdcTypeList, 0) && WatchFlashDone() &&
        Click(kBtnNext) &&
        Until(
            "the transfer",
            [&] { return d.Shown(kIdcLoadProgress) && d.Progress(kIdcLoadProgress) >= 40; },
            kTransferLimit) &&
        Step("page2-transfer") &&
        Until(
            "the flash writing", [this] { return m_flashDone->Fired(); }, kFlashLimit) &&
        Until(
            "the next receiver", [&] { return d.Page() == 1 && d.Shown(kIdcPortCheck); },
            kNextReceiverLimit) &&
        Step("page2-next-receiver") &&
        // The receiver restarts for longer than the hint waits (see kTourRestartMs).
        Until(
            "the port hint", [&] { return d.Shown(kIdcPortHint); }, kPortHintLimit) &&
        Step("page2-port-hint") && Click(kBtnCancel);
    m_driver.OnBox({});
    return done && m_saved;
  }

 private:
  // Pictures the wizard on a settled frame: every progress bar on view agrees with its percent
  // label. The worker changes a bar and its label in separate calls, so a picture taken between
  // them would show a state the technician never sees for more than an instant.
  bool Step(const char* name) {
    return Until(
               name, [this] { return Settled(); }, kSettleLimit) &&
           Save(name, false);
  }
  bool Settled() const {
    for (const auto& [bar, label] : {std::pair{kIdcLoadProgress, kIdcLoadPercent},
                                     std::pair{kIdcBurnProgress, kIdcBurnPercent}}) {
      if (!m_driver.Shown(bar)) continue;
      if (m_driver.Text(label) != std::to_string(m_driver.Progress(bar)) + "%") return false;
    }
    return true;
  }
  bool Save(const std::string& name, bool box) {
    // Joined as text: the folder's name stays UTF-8 on every system ('/' is a separator on all).
    const std::string path = m_setup.folder + "/" + name + ".png";
    const bool saved = box ? m_driver.SaveBoxPicture(path) : m_driver.SavePicture(path);
    if (!saved) {
      std::cerr << "screenshot: cannot write " << path << '\n';
      m_saved = false;
    }
    return saved;
  }
  // Page 3 after a successful burn is on view, with its countdown, while the wizard pauses in a
  // loop of its own, so a watch takes its picture.
  bool WatchFlashDone() {
    m_flashDone = m_driver.Watch(
        [this] {
          return m_driver.Page() == 2 && m_driver.Shown(kIdcBurnSucceeded) &&
                 m_driver.Shown(kIdcPauseStatus) && Settled();
        },
        [this] { Save("page3-done", false); });
    return true;
  }
  bool Box(const char* name) {
    m_boxName = name;
    return true;
  }
  bool Answer(const std::string& path) {
    m_driver.AnswerFileDialog(path);
    return true;
  }
  bool Click(int id) {
    if (m_driver.Click(id)) return true;
    std::cerr << "screenshot: control " << id << " cannot be clicked\n";
    return false;
  }
  bool Choose(int id, int index) {
    if (m_driver.ChooseListEntry(id, index)) return true;
    std::cerr << "screenshot: list " << id << " has no entry " << index << '\n';
    return false;
  }
  bool Until(const char* what, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (m_driver.WaitFor(done, limit)) return true;
    std::cerr << "screenshot: " << what
              << " did not come; the wizard as it stood is in not-come.png\n";
    Save("not-come", false);
    return false;
  }

  IWizardDriver& m_driver;
  TourSetup m_setup;
  std::string m_boxName = "box";
  std::unique_ptr<IWatch> m_flashDone;
  bool m_saved = true;
};

}  // namespace

bool WriteTourImage(const std::string& path) {
  return CImageBuilder()
      .BlockOfSize(0x00FF0000, "loader", 6000, 11)
      .BlockOfSize(ComplementId(0x01, 1), "maincode", 30000, 12)
      .BlockOfSize(ComplementId(0x02, 1), "channels", 4000, 13)
      .BlockOfSize(ComplementId(0x03, 1), "logo", 3000, 14)
      .WriteTo(path);
}

bool RunTour(IWizardDriver& driver, const TourSetup& setup) { return CTour(driver, setup).Run(); }

}  // namespace stb::wizard
