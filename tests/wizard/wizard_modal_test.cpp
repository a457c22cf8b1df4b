// The wizard as the program runs it (CWizardApp on the Qt front end), driven by mouse clicks.
// Clicks on a window go through Qt's window-system input, where a window blocked by a modal one
// ignores them, as it would ignore a user's.

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "base/worker.h"
#include "sim/sim_receiver.h"
#include "tests/support/temp_folder.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/device_port_catalog.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wizard_app.h"
#include "wizard/qt/event_wait.h"
#include "wizard/qt/qt_front_end.h"
#include "wizard/sim/simulated_port_catalog.h"

namespace stb::wizard::test {
namespace {

TEST(WizardApplication, TheWorkersQuestionTakesTheMouseAndTheWizardWaitsForIt) {
  const stb::test::TempFolder folder("stbflash-wizard");
  const std::string image = folder.Write("receiver.BiN", SampleImage());
  // Same block count, another block list: the worker asks whether to go on.
  sim::SimConfig receiver = SmallReceiver();
  receiver.flash = SampleImageMoved();
  CDevicePortCatalog machine([] { return std::vector<SerialPortEntry>{}; });
  CSimulatedPortCatalog ports(machine, receiver);
  CQtFrontEnd frontEnd;
  CSheetWindow& window = frontEnd.Window();
  window.SetFileDialog([&](const FileDialogRequest&) { return std::optional<std::string>(image); });

  bool answeredNo = false;
  bool cancelWaited = false;
  bool timedOut = false;
  CBoxWatcher boxes([&](QMessageBox& box) {
    // The question is the wizard's: a click on the wizard's Cancel meanwhile goes nowhere.
    QWidget* cancel = window.Control(kBtnCancel);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      cancel->mapTo(&window, cancel->rect().center()));
    cancelWaited = window.isVisible() && box.isVisible();
    if (QAbstractButton* no = box.button(QMessageBox::No)) {
      // Later than a double click would come: a click of its own.
      QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {},
                        no->mapTo(&box, no->rect().center()),
                        QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
      answeredNo = !box.isVisible();
    }
  });
  std::unique_ptr<CStateWatch> leave;
  CWizardApp app("/usr/bin/stbflash-wizard");
  app.InitInstance(frontEnd, ports, FastTiming(), [&](CMyPropertySheet& sheet) {
    QTimer::singleShot(0, &window, [&] {
      QTest::mouseClick(window.Control(kIdcBrowse), Qt::LeftButton);
      qobject_cast<QComboBox*>(window.Control(kIdcTypeList))->setCurrentIndex(1);
      // Once the refused run has ended, the user leaves with Cancel.
      leave = std::make_unique<CStateWatch>(
          [&] {
            return sheet.m_pWorker && !sheet.m_pWorker->Running() &&
                   window.Control(kBtnCancel)->isEnabled();
          },
          [&] { QTest::mouseClick(window.Control(kBtnCancel), Qt::LeftButton); });
      QTest::mouseClick(window.Control(kBtnNext), Qt::LeftButton);
    });
    QTimer::singleShot(20000, &window, [&] {
      timedOut = true;
      window.DismissMessageBoxes();
      window.done(QDialog::Rejected);
    });
  });
  EXPECT_TRUE(cancelWaited);
  EXPECT_TRUE(answeredNo);
  EXPECT_FALSE(timedOut);
  ASSERT_NE(ports.Simulator(), nullptr);
  for (const std::string& event : ports.Simulator()->Log().Events())
    EXPECT_FALSE(event.starts_with("command transfer")) << "a transfer began";
}

}  // namespace
}  // namespace stb::wizard::test
