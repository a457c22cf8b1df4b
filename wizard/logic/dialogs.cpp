#include "wizard/logic/dialogs.h"

#include <array>
#include <stdexcept>
#include <string>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard {

namespace {

using K = ControlKind;
namespace t = stb::text;
namespace wt = stb::wizard::text;

constexpr std::string_view kFont = "MS Sans Serif";
constexpr int kFontPoints = 10;

// Page 1. The controls keep their places on the artwork; the captions of the file, port and type
// controls and of the two modes are real labels beside their controls, so they read the same
// without the pictures, and the browse button shows "...". They are listed in reading order, each
// label just before the control it names and the modes' frame before the modes: the keyboard's Tab
// visits them in this order, and a label's letter (Alt) reaches the control after it. Everything
// lies on the panel (bitmap 135): the path box leaves room for "..." and the modes' frame ends
// before the panel's right edge.
constexpr std::array kSourceControls{
    ControlTemplate{kIdcStatic, K::Image, {}, {78, -4, 214, 156}, 0, true, kBmpSourceMain},
    ControlTemplate{kIdcStatic, K::Image, {}, {0, 0, 92, 193}, 0, true, kBmpSourceSide},
    ControlTemplate{kIdcStatic, K::Static, t::kFileLabel, {120, 41, 54, 8}},
    ControlTemplate{kIdcPath, K::Edit, {}, {177, 38, 108, 15}, kStyleBorder | kStyleAutoHScroll},
    ControlTemplate{kIdcBrowse, K::PushButton, wt::kBrowseLabel, {289, 38, 30, 14}},
    ControlTemplate{kIdcPortLabel, K::Static, t::kPortLabel, {120, 68, 92, 8}},
    ControlTemplate{
        kIdcPortList, K::ComboBox, {}, {213, 66, 94, 76}, kStyleDropDownList | kStyleVScroll},
    ControlTemplate{kIdcTypeLabel, K::Static, t::kTypeLabel, {120, 100, 92, 8}},
    ControlTemplate{
        kIdcTypeList, K::ComboBox, {}, {214, 98, 95, 65}, kStyleDropDownList | kStyleVScroll},
    ControlTemplate{kIdcStatic, K::GroupBox, t::kModesGroup, {112, 128, 208, 45}},
    ControlTemplate{kIdcUpgradeMode,
                    K::RadioButton,
                    wt::kUpgradeModeLabel,
                    {158, 152, 70, 10},
                    kStyleAutoRadio | kStyleGroup},
    ControlTemplate{
        kIdcDumpMode, K::RadioButton, wt::kDumpModeLabel, {244, 153, 70, 10}, kStyleAutoRadio},
};

constexpr std::array kProgressControls{
    ControlTemplate{kIdcProjectLine, K::Static, wt::kProjectLine, {158, 6, 104, 13}},
    // Wide enough for their text also where the font comes out a little larger than the dialog
    // units (192 DPI): a line that wraps loses its second half.
    ControlTemplate{kIdcPortCheck, K::Static, t::kPortCheck, {125, 20, 110, 8}, 0, false},
    ControlTemplate{kIdcPortCheckDone, K::Static, t::kDone, {240, 20, 38, 8}, 0, false},
    // Under the port check, over the rows that follow it, which stay hidden as long as it runs;
    // five lines, for a long port name.
    ControlTemplate{kIdcPortHint, K::Static, {}, {125, 30, 160, 40}, 0, false},
    ControlTemplate{kIdcInfoCheck, K::Static, t::kInfoCheck, {125, 41, 117, 8}, 0, false},
    ControlTemplate{kIdcInfoCheckDone, K::Static, t::kDone, {240, 41, 38, 8}, 0, false},
    ControlTemplate{kIdcLoadLabel, K::Static, t::kLoadStart, {125, 60, 109, 8}, 0, false},
    ControlTemplate{kIdcLoadDone, K::Static, t::kDone, {239, 62, 39, 8}, 0, false},
    ControlTemplate{kIdcLoadProgress,
                    K::ProgressBar,
                    {},
                    {125, 81, 127, 11},
                    kStyleBorder | kStyleSmooth,
                    false},
    ControlTemplate{kIdcLoadPercent, K::Static, t::kZeroPercent, {258, 82, 22, 8}, 0, false},
    ControlTemplate{
        kIdcBurnWarning, K::Static, t::kBurnWarning, {126, 100, 159, 50}, kStyleTransparent, false},
    ControlTemplate{kIdcStatic, K::Image, {}, {0, 0, 92, 193}, 0, true, kBmpProgressSide},
    ControlTemplate{kIdcTransferFailed, K::Static, t::kTransferFailed, {123, 102, 155, 41}},
    // Where the failure text stands, shown in its place or after a finished dump.
    ControlTemplate{kIdcRunDeclined, K::Static, wt::kRunDeclined, {123, 102, 155, 41}, 0, false},
    ControlTemplate{kIdcDumpSummary, K::Static, {}, {125, 100, 160, 41}, 0, false},
};

constexpr std::array kFlashControls{
    ControlTemplate{kIdcProjectLine, K::Static, wt::kProjectLine, {131, 28, 104, 13}},
    ControlTemplate{kIdcStatic, K::Image, {}, {0, 0, 0, 0}, 0, true, kBmpFlashSide},
    ControlTemplate{kIdcBurnNotice, K::Static, t::kBurnNotice, {125, 10, 155, 8}},
    ControlTemplate{
        kIdcBurnProgress, K::ProgressBar, {}, {125, 50, 135, 14}, kStyleBorder | kStyleSmooth},
    ControlTemplate{kIdcBurnPercent, K::Static, t::kZeroPercent, {265, 55, 25, 8}},
    ControlTemplate{kIdcBurnSucceeded, K::Static, t::kBurnSucceeded, {125, 86, 165, 47}},
    ControlTemplate{kIdcBurnFailed, K::Static, t::kBurnFailed, {126, 86, 158, 51}},
    ControlTemplate{kIdcPauseStatus, K::Static, {}, {125, 138, 165, 18}, 0, false},
};

constexpr std::array kDialogs{
    DialogTemplate{kDlgSource, 360, 176, kFont, kFontPoints, kSourceControls},
    DialogTemplate{kDlgProgress, 292, 156, kFont, kFontPoints, kProgressControls},
    DialogTemplate{kDlgFlash, 292, 156, kFont, kFontPoints, kFlashControls},
};

}  // namespace

std::span<const DialogTemplate> PageDialogs() { return kDialogs; }

const DialogTemplate& FindDialog(int id) {
  for (const auto& dialog : kDialogs)
    if (dialog.id == id) return dialog;
  throw std::out_of_range("no dialog " + std::to_string(id));
}

}  // namespace stb::wizard
