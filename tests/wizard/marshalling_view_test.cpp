// The view the worker gets: its calls land on the user-interface thread, posted messages are
// never handled inline, and after Cancel nothing waits and no box opens.
#include "wizard/logic/marshalling_view.h"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "tests/wizard/fake_gui_loop.h"

namespace stb::wizard {
namespace {

using namespace std::chrono_literals;
using test::FakeGuiLoop;

// The window system's side: records which thread each call came on.
class ThreadCheckingView final : public IPageView {
 public:
  explicit ThreadCheckingView(const FakeGuiLoop& loop) : m_loop(loop) {}

  void ShowControl(int, bool) override { Note(); }
  void SetText(int, std::string_view) override { Note(); }
  void SetProgressRange(int, int, int) override { Note(); }
  void SetProgressPos(int, int) override { Note(); }
  void EnableButton(int, bool) override { Note(); }
  int ShowMessageBox(BoxOwner, std::string_view, std::string_view, unsigned) override {
    Note();
    ++boxesShown;
    return kIdYes;
  }
  void Post(Window, unsigned) override {
    ADD_FAILURE() << "posted messages never reach the window system's view";
  }
  void SetWindowTitle(std::string_view) override {}
  void ShowPage(int) override {}
  void CloseWizard(WizardResult) override {}
  void ResetList(int, const std::vector<std::string>&) override {}
  void SetListSelection(int, int) override {}
  int ListSelection(int) const override { return -1; }
  std::string ControlText(int) const override { return {}; }
  void SetCheck(int, bool) override {}
  bool IsChecked(int) const override { return false; }
  std::optional<std::string> ChooseFile(const FileDialogRequest&) override { return std::nullopt; }
  void Freeze(std::chrono::milliseconds) override {}
  void Repeat(std::chrono::milliseconds, std::function<bool()>) override {}
  void DismissMessageBoxes() override {}  // its boxes answer at once: none is ever open

  std::atomic<int> calls{0};
  std::atomic<int> offThread{0};
  std::atomic<int> boxesShown{0};

 private:
  void Note() {
    ++calls;
    if (!m_loop.OnGuiThread()) ++offThread;
  }
  const FakeGuiLoop& m_loop;
};

TEST(MarshallingView, WorkerCallsRunOnTheGuiThread) {
  FakeGuiLoop loop;
  ThreadCheckingView gui(loop);
  CMarshallingView view(gui, loop);
  std::thread worker([&] {
    view.ShowControl(kIdcPortCheck, true);
    view.SetText(kIdcLoadLabel, "text");
    view.SetProgressRange(kIdcLoadProgress, 0, 100);
    view.SetProgressPos(kIdcLoadProgress, 50);
    view.EnableButton(kBtnNext, true);
    EXPECT_EQ(view.ShowMessageBox(BoxOwner::Application, "question", "", kMbYesNo), kIdYes);
  });
  worker.join();
  EXPECT_EQ(gui.calls, 6);
  EXPECT_EQ(gui.offThread, 0);
}

TEST(MarshallingView, PostedMessagesArriveLaterOnTheGuiThreadAndStopWithTheTarget) {
  FakeGuiLoop loop;
  ThreadCheckingView gui(loop);
  CMarshallingView view(gui, loop);
  std::vector<std::pair<Window, unsigned>> delivered;  // GUI thread only
  view.SetMessageTarget([&](Window to, unsigned message) {
    EXPECT_TRUE(loop.OnGuiThread());
    delivered.emplace_back(to, message);
  });
  // Posted from the GUI thread itself: the handler must not run before the poster returns.
  const bool inlineDelivery = loop.RunOnGui([&] {
    view.Post(Window::Sheet, WM_START_WORKER);
    return !delivered.empty();
  });
  EXPECT_FALSE(inlineDelivery);
  std::thread([&] { view.Post(Window::Page2, WM_TRANSFER_DONE); }).join();
  loop.RunOnGui([] {});
  const std::vector<std::pair<Window, unsigned>> expected{{Window::Sheet, WM_START_WORKER},
                                                          {Window::Page2, WM_TRANSFER_DONE}};
  EXPECT_EQ(delivered, expected);

  // Messages still queued when the sheet goes are dropped with it.
  std::promise<void> letGo;
  loop.Queue([f = letGo.get_future().share()] { f.wait(); });
  view.Post(Window::Page3, WM_BURN_DONE);
  view.SetMessageTarget(nullptr);
  letGo.set_value();
  loop.RunOnGui([] {});
  EXPECT_EQ(delivered, expected);
}

TEST(MarshallingView, AfterCancelTheWorkerNeitherWaitsNorSeesABox) {
  FakeGuiLoop loop;
  ThreadCheckingView gui(loop);
  CMarshallingView view(gui, loop);
  loop.RunOnGui([&] { view.DismissMessageBoxes(); });
  // A box asked for after the dismissal is answered as cancelled without being shown.
  EXPECT_EQ(std::async(std::launch::async,
                       [&] { return view.ShowMessageBox(BoxOwner::Sheet, "x", "Error", kMbOk); })
                .get(),
            kIdCancel);
  EXPECT_EQ(gui.boxesShown, 0);

  // Once released, the worker's calls return at once even while the GUI thread is busy.
  std::promise<void> letGo;
  loop.Queue([f = letGo.get_future().share()] { f.wait(); });
  view.ReleaseWorkerCalls();
  auto worker = std::async(std::launch::async, [&] {
    view.EnableButton(kBtnBack, true);
    return view.ShowMessageBox(BoxOwner::Application, "q", "", kMbYesNo);
  });
  EXPECT_EQ(worker.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(worker.get(), kIdCancel);
  letGo.set_value();
  loop.RunOnGui([] {});
  EXPECT_EQ(gui.calls, 0);
}

}  // namespace
}  // namespace stb::wizard
