#include "tests/wizard/scenario_wizard.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "sim/sim_receiver.h"
#include "wizard/logic/property_sheet.h"

namespace stb::wizard::test {

namespace {

// A receiver that has seen nothing: what a test sees of one that never ran.
class CNoReceiver final : public IScenarioReceiver {
 public:
  std::vector<std::string> Events() const override { return {}; }
  std::vector<std::uint8_t> HostBytes() const override { return {}; }
  std::vector<std::uint8_t> Flash() const override { return {}; }
};

class CInProgramReceiver final : public IScenarioReceiver {
 public:
  explicit CInProgramReceiver(const sim::SimReceiver& receiver) : m_receiver(receiver) {}
  std::vector<std::string> Events() const override { return m_receiver.Log().Events(); }
  std::vector<std::uint8_t> HostBytes() const override { return m_receiver.Log().ReceivedBytes(); }
  std::vector<std::uint8_t> Flash() const override { return m_receiver.Flash(); }

 private:
  const sim::SimReceiver& m_receiver;
};

}  // namespace

std::unique_ptr<IScenarioReceiver> InProgramReceiver(const sim::SimReceiver& receiver) {
  return std::make_unique<CInProgramReceiver>(receiver);
}

ScenarioWizard::ScenarioWizard(ScenarioOptions options) {
  m_folder.Write("receiver.BiN", options.image);
  m_toolkit = MakeScenarioToolkit(options, m_folder);
  Driver().OnBox([this](const BoxSeen& box) { return OnBox(box); });
}

ScenarioWizard::~ScenarioWizard() {
  if (m_toolkit) Driver().OnBox({});
  m_toolkit.reset();  // stops a worker still running, then the receiver
}

IScenarioReceiver& ScenarioWizard::Receiver() {
  static CNoReceiver none;
  IScenarioReceiver* receiver = m_toolkit->Receiver();
  if (receiver != nullptr) return *receiver;
  ADD_FAILURE() << "the scenario's receiver does not run";
  return none;
}

std::string ScenarioWizard::ImagePath() const { return m_folder.Path("receiver.BiN"); }

void ScenarioWizard::ChooseUpgrade(int type) {
  AnswerFileDialog(ImagePath());
  EXPECT_TRUE(Click(kIdcBrowse));
  EXPECT_TRUE(ChooseListEntry(kIdcTypeList, type)) << "the image has no upgrade type " << type;
}

BoxAnswer ScenarioWizard::OnBox(const BoxSeen& box) {
  m_boxes.push_back(box);
  if (m_holdBoxes) return BoxAnswer::Leave;
  if (!m_boxAnswers.empty()) {
    const BoxAnswer answer = m_boxAnswers.front();
    m_boxAnswers.erase(m_boxAnswers.begin());
    return answer;
  }
  return box.question ? BoxAnswer::No : BoxAnswer::Ok;
}

std::optional<WizardResult> ScenarioWizard::Result() { return Sheet().Result(); }

std::size_t ScenarioWizard::Events(std::string_view prefix) {
  IScenarioReceiver* receiver = m_toolkit->Receiver();
  if (receiver == nullptr) return 0;
  const std::vector<std::string> events = receiver->Events();
  return static_cast<std::size_t>(std::count_if(
      events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(prefix); }));
}

bool ScenarioWizard::WaitForEvents(std::string_view prefix, std::size_t count,
                                   std::chrono::milliseconds timeout) {
  return WaitFor([&] { return Events(prefix) >= count; }, timeout);
}

}  // namespace stb::wizard::test
