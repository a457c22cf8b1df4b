// The page logic, the worker and the simulated receiver without any window system: a thread plays
// the user-interface thread and a plain view records what it would show. These runs exercise the
// hand-over between the two threads (also under ThreadSanitizer, where the Qt tests do not run).
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "base/worker.h"
#include "image/image_builder.h"
#include "sim/sim_receiver.h"
#include "tests/support/temp_folder.h"
#include "tests/wizard/fake_gui_loop.h"
#include "wizard/logic/marshalling_view.h"
#include "wizard/logic/property_sheet.h"

namespace stb::wizard {
namespace {

using namespace std::chrono_literals;
using test::FakeGuiLoop;

// What the windows would show; used on the user-interface thread only.
class PlainView final : public IPageView {
 public:
  void ShowControl(int id, bool show) override { shown[id] = show; }
  void SetText(int id, std::string_view text) override { texts[id] = std::string(text); }
  void SetProgressRange(int, int, int) override {}
  void SetProgressPos(int id, int pos) override { progress[id] = pos; }
  void EnableButton(int id, bool enable) override { enabled[id] = enable; }
  int ShowMessageBox(BoxOwner, std::string_view text, std::string_view, unsigned) override {
    boxes.emplace_back(text);
    return kIdOk;
  }
  void Post(Window, unsigned) override {}
  void SetWindowTitle(std::string_view) override {}
  void ShowPage(int index) override { page = index; }
  void CloseWizard(WizardResult result) override { closed = result; }
  void ResetList(int id, const std::vector<std::string>& entries) override { lists[id] = entries; }
  void SetListSelection(int id, int index) override { selection[id] = index; }
  int ListSelection(int id) const override { return selection.count(id) ? selection.at(id) : -1; }
  std::string ControlText(int id) const override { return texts.count(id) ? texts.at(id) : ""; }
  void SetCheck(int id, bool checked) override { checks[id] = checked; }
  bool IsChecked(int id) const override { return checks.count(id) && checks.at(id); }
  std::optional<std::string> ChooseFile(const FileDialogRequest&) override { return fileAnswer; }
  void Freeze(std::chrono::milliseconds length) override { std::this_thread::sleep_for(length); }
  void Repeat(std::chrono::milliseconds, std::function<bool()>) override {}  // no clock here
  void DismissMessageBoxes() override {}  // its boxes answer at once: none is ever open

  std::map<int, bool> shown, enabled, checks;
  std::map<int, std::string> texts;
  std::map<int, int> progress, selection;
  std::map<int, std::vector<std::string>> lists;
  std::vector<std::string> boxes;
  std::optional<std::string> fileAnswer;
  std::optional<WizardResult> closed;
  int page = -1;
};

class SimulatorPorts final : public IPortCatalog {
 public:
  explicit SimulatorPorts(const sim::SimReceiver& receiver) : m_receiver(receiver) {}
  std::vector<std::string> Names() override { return {"simulated"}; }
  std::string PortOf(int) override { return "simulated"; }
  std::string DeviceFor(int) override { return m_receiver.DevicePath(); }

 private:
  const sim::SimReceiver& m_receiver;
};

// The wizard on a user-interface thread of its own; every step of the test runs there.
class HeadlessWizard {
 public:
  explicit HeadlessWizard(sim::SimConfig config)
      : m_receiver(std::move(config)), m_ports(m_receiver), m_view(m_gui, m_loop) {
    m_image = m_folder.Path("image.BiN");
    CImageBuilder()
        .BlockOfSize(0x00FF0000, "loader", 2000, 1)
        .BlockOfSize(ComplementId(0x01, 1), "maincode", 40000, 2)
        .WriteTo(m_image);
    m_loop.RunOnGui([this] {
      m_sheet = std::make_unique<CMyPropertySheet>(m_view, m_ports,
                                                   Timing{std::chrono::microseconds(10), 20});
      m_sheet->Open();
    });
  }
  ~HeadlessWizard() {
    m_loop.RunOnGui([this] { m_sheet.reset(); });
  }

  template <typename F>
  auto OnGui(F fn) {
    return m_loop.RunOnGui(std::move(fn));
  }
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!m_loop.RunOnGui(done)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  void StartUpgrade() {
    OnGui([this] {
      m_gui.fileAnswer = m_image;
      m_sheet->OnCommand(kIdcBrowse);
      m_sheet->OnCommand(kBtnNext);
    });
  }

  sim::SimReceiver m_receiver;
  SimulatorPorts m_ports;
  FakeGuiLoop m_loop;
  PlainView m_gui;
  CMarshallingView m_view;
  std::unique_ptr<CMyPropertySheet> m_sheet;
  stb::test::TempFolder m_folder{"stbflash-headless"};
  std::string m_image;
};

TEST(HeadlessWizard, UpgradesAndStartsTheNextReceiver) {
  HeadlessWizard wizard(sim::SimConfig{});
  wizard.StartUpgrade();
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.m_receiver.Counters().reboots == 1 && wizard.m_gui.page == 1; }));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.m_gui.shown[kIdcPortCheckDone]; }));
  EXPECT_EQ(wizard.m_receiver.Counters().burns, 1u);
  wizard.OnGui([&] { wizard.m_sheet->OnCommand(kBtnCancel); });
  EXPECT_EQ(wizard.OnGui([&] { return wizard.m_gui.closed; }), WizardResult::Cancelled);
  EXPECT_EQ(wizard.m_sheet->m_pWorker, nullptr);
}

TEST(HeadlessWizard, CancelDuringATransferAbortsIt) {
  sim::SimConfig config;
  config.paced = true;
  HeadlessWizard wizard(config);
  wizard.StartUpgrade();
  ASSERT_TRUE(wizard.WaitFor([&] {
    return wizard.m_sheet->m_Page2.m_bTransferring == 1 &&
           wizard.m_gui.progress[kIdcLoadProgress] > 0;
  }));
  wizard.OnGui([&] { wizard.m_sheet->OnCommand(kBtnCancel); });
  EXPECT_TRUE(wizard.m_receiver.Log().WaitForEvent("abort", 5s));
  EXPECT_EQ(wizard.m_sheet->m_pWorker, nullptr);
  EXPECT_FALSE(wizard.m_sheet->m_Port.IsOpen());
}

}  // namespace
}  // namespace stb::wizard
