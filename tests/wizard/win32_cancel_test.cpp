// Cancel breaks into a run of the Windows wizard at any point without hanging: during a transfer
// it tells the receiver to drop the block (the abort marker is the last thing on the wire), and
// while the worker's question is open it answers the box and closes. scripts/test-windows.sh runs
// these repeatedly.
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/utf16_win32.h"
#include "base/worker.h"
#include "tests/wizard/win32_harness.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/win32/event_wait.h"
#include "wizard/win32/sheet_window.h"

namespace stb::wizard::test {
namespace {

namespace st = stb::text;

// The receiver's wire log (stbsim --wire-log), written through at every event of the receiver.
class WireLogFile {
 public:
  explicit WireLogFile(std::filesystem::path path) : m_Path(std::move(path)) {}

  std::vector<std::string> Lines() const {
    std::ifstream in(m_Path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int Events(std::string_view what) const {
    const std::vector<std::string> lines = Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("event  " + std::string(what)) != std::string::npos;
    }));
  }
  // Waits (polling the file) until the receiver has logged count events of this kind.
  bool WaitForEvents(std::string_view what, int count, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Events(what) < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      ::Sleep(50);
    }
    return true;
  }
  // The bytes the host sent between the receiver's event before the last event of this kind and
  // that event.
  std::vector<std::uint8_t> HostBytesBeforeLast(std::string_view what) const {
    const std::vector<std::string> lines = Lines();
    std::vector<std::uint8_t> bytes;
    auto last = std::find_if(lines.rbegin(), lines.rend(), [&](const std::string& line) {
      return line.find("event  " + std::string(what)) != std::string::npos;
    });
    for (auto it = last == lines.rend() ? last : last + 1; it != lines.rend(); ++it) {
      if (it->find("event  ") != std::string::npos) break;
      const std::size_t at = it->find("host>");
      if (at == std::string::npos) continue;
      // "host>  4E 45 47 ...   text": the hex pairs up to the text column.
      std::vector<std::uint8_t> line;
      std::istringstream hex(it->substr(at + 5, 16 * 3 + 2));
      for (std::string pair; hex >> pair;)
        line.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
      bytes.insert(bytes.begin(), line.begin(), line.end());
    }
    return bytes;
  }

 private:
  std::filesystem::path m_Path;
};

// After Cancel the wizard has closed, the worker has ended and the port is closed.
void ExpectWoundDown(Win32Wizard& wizard) {
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
  EXPECT_FALSE(wizard.Visible());
  EXPECT_EQ(wizard.Sheet().m_pWorker, nullptr);
  EXPECT_FALSE(wizard.Sheet().m_Port.IsOpen());
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel})
    EXPECT_FALSE(wizard.Enabled(id)) << id;
}

TEST(Win32WizardCancel, DuringATransferSendsTheAbortMarkerLast) {
  const auto receiver = Receiver("PACED");
  ASSERT_TRUE(receiver);
  const WireLogFile wire(receiver->wire);
  const int abortsBefore = wire.Events("abort");
  const int burnsBefore = wire.Events("command burn");
  Win32Wizard wizard(LongImage());
  ASSERT_TRUE(wizard.ChooseUpgrade(receiver->port, 0));
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor(
      [&] {
        return wizard.Sheet().m_Page2.m_bTransferring == 1 &&
               wizard.Progress(kIdcLoadProgress) >= 5;
      },
      60s));

  const auto start = std::chrono::steady_clock::now();
  wizard.Click(kBtnCancel);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ExpectWoundDown(wizard);

  // The receiver may have seen part of a frame; then the marker, and nothing after it.
  ASSERT_TRUE(wire.WaitForEvents("abort", abortsBefore + 1, 10s));
  const std::vector<std::uint8_t> sent = wire.HostBytesBeforeLast("abort");
  const std::string_view marker = wire::kAbortMarker;
  ASSERT_GE(sent.size(), marker.size());
  EXPECT_EQ(std::string(sent.end() - static_cast<std::ptrdiff_t>(marker.size()), sent.end()),
            marker);
  EXPECT_EQ(wire.Events("command burn"), burnsBefore);
}

TEST(Win32WizardCancel, WhileTheWorkersQuestionIsOpenAnswersItAndCloses) {
  const auto receiver = Receiver("QUESTION");
  ASSERT_TRUE(receiver);
  // The receiver holds the same number of blocks as the sample, in another list, so the worker
  // asks whether to go on. It is given them once, by the wizard itself.
  const std::vector<std::uint8_t> moved = SampleImageMoved();
  auto holdsMoved = [&] {
    const std::vector<std::uint8_t> flash = ReadFile(receiver->flash);
    return flash.size() >= moved.size() && std::equal(moved.begin(), moved.end(), flash.begin());
  };
  if (!holdsMoved()) {
    Win32Wizard setup(moved);
    ASSERT_TRUE(setup.ChooseUpgrade(receiver->port, 0));
    setup.Click(kBtnNext);
    ASSERT_TRUE(setup.WaitFor(holdsMoved, 60s));
    ASSERT_TRUE(
        setup.WaitFor([&] { return setup.Page() == 1 && setup.Shown(kIdcPortCheck); }, 30s));
    setup.Click(kBtnCancel);
    ASSERT_EQ(setup.Result(), WizardResult::Cancelled);
  }

  const WireLogFile wire(receiver->wire);
  const int transfersBefore = wire.Events("command transfer");
  Win32Wizard wizard;
  ASSERT_TRUE(wizard.ChooseUpgrade(receiver->port, 1));
  wizard.HoldBoxes(true);
  // The question has no owner window: the wizard stays usable beside it, and the user presses
  // Cancel while it waits. The box runs its own loop, so a watch presses the button.
  bool cancelEnabled = false;
  CStateWatch pressCancel([&] { return wizard.OpenBoxes() > 0 && !wizard.Boxes().empty(); },
                          [&] {
                            cancelEnabled = wizard.Enabled(kBtnCancel);
                            wizard.Click(kBtnCancel);
                          });
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Result().has_value(); }, 30s));
  EXPECT_TRUE(cancelEnabled);
  ExpectWoundDown(wizard);
  EXPECT_EQ(wizard.OpenBoxes(), 0u);

  ASSERT_EQ(wizard.Boxes().size(), 1u);
  const SeenBox& box = wizard.Boxes()[0];
  EXPECT_EQ(box.caption, kAppTitle);
  EXPECT_EQ(box.text, WideFromUtf8(st::kBlockListNotMatch));
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_TRUE(box.question);
  EXPECT_EQ(box.request.type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
  // The answer was no Yes: nothing was sent to the receiver's memory.
  EXPECT_EQ(wire.Events("command transfer"), transfersBefore);
}

}  // namespace
}  // namespace stb::wizard::test
