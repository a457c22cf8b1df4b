// Turning the dialog data into widgets: dialog units to pixels, the controls the core drives, the
// file filters and the page pictures.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "wizard/logic/dialogs.h"
#include "wizard/qt/artwork.h"
#include "wizard/qt/dialog_units.h"
#include "wizard/qt/file_dialog.h"
#include "wizard/qt/qt_front_end.h"
#include "wizard/qt/sheet_window.h"

namespace stb::wizard {
namespace {

TEST(Renderer, DialogUnitsBecomePixelsAsDialogsAlwaysDid) {
  const BaseUnits units{7, 13};
  struct Case {
    DialogRect rect;
    QRect pixels;
  };
  const Case cases[] = {
      {{125, 81, 127, 11}, {219, 132, 222, 18}},
      {{0, 0, 92, 193}, {0, 0, 161, 314}},        // the side picture's place
      {{78, -4, 214, 156}, {137, -7, 375, 254}},  // halves round away from zero
  };
  for (const Case& c : cases) EXPECT_EQ(DialogRectToPixels(c.rect, units), c.pixels);
  // The dialog font has the base units the dialogs were laid out for, so the controls keep
  // their places on the pictures.
  const BaseUnits measured = MeasureBaseUnits(DialogFont());
  EXPECT_EQ(measured.cx, 7);
  EXPECT_EQ(measured.cy, 13);
}

TEST(Renderer, FileFiltersKeepTheirTextsAndIgnoreCase) {
  const QStringList filters = QtNameFilters(text::kFileFilter);
  ASSERT_EQ(filters.size(), 2);
  EXPECT_TRUE(filters[0].startsWith("Binary Files(*.BiN) ("));
  EXPECT_TRUE(filters[1].startsWith("All Files (*.*) ("));
  // The patterns, as Qt reads them from the last parentheses.
  auto matches = [](const QString& filter, const QString& name) {
    const QString pattern = filter.section('(', -1).chopped(1);
    for (const QString& one : pattern.split(' '))
      if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(one))
              .match(name)
              .hasMatch())
        return true;
    return false;
  };
  EXPECT_TRUE(matches(filters[0], "image.BiN"));
  EXPECT_TRUE(matches(filters[0], "image.bin"));
  EXPECT_TRUE(matches(filters[0], "IMAGE.BIN"));
  EXPECT_FALSE(matches(filters[0], "image.txt"));
  EXPECT_TRUE(matches(filters[1], "README"));  // "*.*" means every file, with a dot or not
}

TEST(Renderer, TheSaveDialogAddsTheExtensionAskedForAndAsksBeforeReplacing) {
  FileDialogRequest save;
  save.kind = FileDialogKind::Save;
  save.filter = text::kFileFilter;
  save.defaultExtension = text::kDefaultExtension;
  save.overwritePrompt = true;
  save.appendedExtension = "bin";
  QFileDialog dialog;
  ConfigureFileDialog(dialog, save);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog.defaultSuffix(), "bin");
  EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));

  FileDialogRequest open = save;
  open.kind = FileDialogKind::Open;
  open.appendedExtension = {};
  QFileDialog other;
  ConfigureFileDialog(other, open);
  EXPECT_EQ(other.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(other.defaultSuffix(), "") << "the written \"*.txt\" is no extension to add";
}

TEST(Renderer, EveryControlTheCoreDrivesExistsWithItsKindAndFirstState) {
  CSheetWindow window(DialogFont());
  struct Case {
    int id;
    const char* kind;
    bool hiddenAtCreation;
  };
  const Case cases[] = {
      {kIdcPortCheck, "QLabel", true},          {kIdcPortCheckDone, "QLabel", true},
      {kIdcInfoCheck, "QLabel", true},          {kIdcInfoCheckDone, "QLabel", true},
      {kIdcLoadLabel, "QLabel", true},          {kIdcLoadDone, "QLabel", true},
      {kIdcLoadProgress, "QProgressBar", true}, {kIdcLoadPercent, "QLabel", true},
      {kIdcBurnWarning, "QLabel", true},        {kIdcTransferFailed, "QLabel", false},
      {kIdcBurnNotice, "QLabel", false},        {kIdcBurnProgress, "QProgressBar", false},
      {kIdcBurnPercent, "QLabel", false},       {kIdcBurnSucceeded, "QLabel", false},
      {kIdcBurnFailed, "QLabel", false},        {kIdcPath, "QLineEdit", false},
      {kIdcBrowse, "QPushButton", false},       {kIdcTypeList, "QComboBox", false},
      {kIdcPortList, "QComboBox", false},       {kIdcUpgradeMode, "QRadioButton", false},
      {kIdcDumpMode, "QRadioButton", false},    {kIdcTypeLabel, "QLabel", false},
      {kIdcPortLabel, "QLabel", false},         {kBtnBack, "QPushButton", false},
      {kBtnNext, "QPushButton", false},         {kBtnFinish, "QPushButton", false},
      {kBtnCancel, "QPushButton", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    QWidget* control = window.Control(c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->metaObject()->className(), c.kind);
    EXPECT_EQ(control->isHidden(), c.hiddenAtCreation);
  }
  // Texts shown exactly, line breaks and the Latin "c" of 1026 included.
  auto* failed = qobject_cast<QLabel*>(window.Control(kIdcTransferFailed));
  EXPECT_EQ(failed->text().toStdString(), text::kTransferFailed);
  EXPECT_EQ(failed->textFormat(), Qt::PlainText);
  // A label names the list that follows it.
  EXPECT_EQ(qobject_cast<QLabel*>(window.Control(kIdcPortLabel))->buddy(),
            window.Control(kIdcPortList));
}

TEST(Renderer, PicturesHaveTheirSizes) {
  for (int id : {kBmpSourceSide, kBmpProgressSide, kBmpFlashSide})
    EXPECT_EQ(PaintArtwork(id).size(), QSize(kSideWidth, kSideHeight)) << id;
  EXPECT_EQ(PaintArtwork(kBmpSourceMain).size(), QSize(kMainWidth, kMainHeight));
  EXPECT_TRUE(PaintArtwork(1).isNull());
}

}  // namespace
}  // namespace stb::wizard
