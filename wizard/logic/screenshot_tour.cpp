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
  CTour(IWizardDriver& driver, TourSetup setup) : m_Driver(driver), m_Setup(std::move(setup)) {}

  bool Run() {
    // A box that appears is pictured under the name the step gave it, then answered OK.
    m_Driver.OnBox([this](const BoxSeen&) {
      Save(m_strBoxName, /*box=*/true);
      return BoxAnswer::Ok;
    });
    IWizardDriver& d = m_Driver;
    const bool done =
        Choose(kIdcPortList, m_Setup.receiverEntry) && Step("page1-start") && Click(kIdcDumpMode) &&
        Answer(m_Setup.dump) && Click(kIdcBrowse) && Step("page1-dump") && Click(kBtnNext) &&
        // Until the worker's last call: Back and Finish enabled, Cancel disabled.
        Until(
            "the dump",
            [&] {
              return d.Shown(kIdcLoadDone) && d.Enabled(kBtnBack) && d.Enabled(kBtnFinish) &&
                     !d.Enabled(kBtnCancel);
            },
            kDumpLimit) &&
        Step("page2-dump-done") && Click(kBtnBack) && Click(kIdcUpgradeMode) &&
        Answer(m_Setup.image) && Click(kIdcBrowse) && Step("page1-upgrade") &&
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
            "the flash writing", [this] { return m_pFlashDone->Fired(); }, kFlashLimit) &&
        Until(
            "the next receiver", [&] { return d.Page() == 1 && d.Shown(kIdcPortCheck); },
            kNextReceiverLimit) &&
        Step("page2-next-receiver") &&
        // The receiver restarts for longer than the hint waits (see kTourRestartMs).
        Until(
            "the port hint", [&] { return d.Shown(kIdcPortHint); }, kPortHintLimit) &&
        Step("page2-port-hint") && Click(kBtnCancel);
    m_Driver.OnBox({});
    return done && m_bSaved;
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
      if (!m_Driver.Shown(bar)) continue;
      if (m_Driver.Text(label) != std::to_string(m_Driver.Progress(bar)) + "%") return false;
    }
    return true;
  }
  bool Save(const std::string& name, bool box) {
    // Joined as text: the folder's name stays UTF-8 on every system ('/' is a separator on all).
    const std::string path = m_Setup.folder + "/" + name + ".png";
    const bool saved = box ? m_Driver.SaveBoxPicture(path) : m_Driver.SavePicture(path);
    if (!saved) {
      std::cerr << "screenshot: cannot write " << path << '\n';
      m_bSaved = false;
    }
    return saved;
  }
  // Page 3 after a successful burn is on view, with its countdown, while the wizard pauses in a
  // loop of its own, so a watch takes its picture.
  bool WatchFlashDone() {
    m_pFlashDone = m_Driver.Watch(
        [this] {
          return m_Driver.Page() == 2 && m_Driver.Shown(kIdcBurnSucceeded) &&
                 m_Driver.Shown(kIdcPauseStatus) && Settled();
        },
        [this] { Save("page3-done", false); });
    return true;
  }
  bool Box(const char* name) {
    m_strBoxName = name;
    return true;
  }
  bool Answer(const std::string& path) {
    m_Driver.AnswerFileDialog(path);
    return true;
  }
  bool Click(int id) {
    if (m_Driver.Click(id)) return true;
    std::cerr << "screenshot: control " << id << " cannot be clicked\n";
    return false;
  }
  bool Choose(int id, int index) {
    if (m_Driver.ChooseListEntry(id, index)) return true;
    std::cerr << "screenshot: list " << id << " has no entry " << index << '\n';
    return false;
  }
  bool Until(const char* what, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (m_Driver.WaitFor(done, limit)) return true;
    std::cerr << "screenshot: " << what
              << " did not come; the wizard as it stood is in not-come.png\n";
    Save("not-come", false);
    return false;
  }

  IWizardDriver& m_Driver;
  TourSetup m_Setup;
  std::string m_strBoxName = "box";
  std::unique_ptr<IWatch> m_pFlashDone;
  bool m_bSaved = true;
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
