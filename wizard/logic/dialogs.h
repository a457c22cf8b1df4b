// The three page dialogs as data: every control with its id, kind, text, position in dialog units,
// style and whether it is shown when the page is created. A renderer turns them into windows; the
// page logic only ever addresses controls by id.
#pragma once

#include <span>
#include <string_view>

namespace stb::wizard {

inline constexpr int kDlgSource = 107;    // page 1
inline constexpr int kDlgProgress = 108;  // page 2
inline constexpr int kDlgFlash = 109;     // page 3

// Artwork.
inline constexpr int kBmpFlashSide = 129;
inline constexpr int kBmpProgressSide = 130;
inline constexpr int kBmpSourceSide = 131;
inline constexpr int kBmpSourceMain = 135;

// A control nobody addresses.
inline constexpr int kIdcStatic = -1;
// The project line at the top of pages 2 and 3 carries id 0 on both.
inline constexpr int kIdcProjectLine = 0;
// Page 2's own lines beside the written ones: the file a finished dump wrote and its size, and
// what a run the user declined to go on with sent (nothing).
inline constexpr int kIdcDumpSummary = 1050;
inline constexpr int kIdcRunDeclined = 1051;
// The wizard's own lines beside the written texts: the hint under page 2's port check when the
// receiver does not answer, and page 3's status line during the pause after a reboot.
inline constexpr int kIdcPortHint = 1052;
inline constexpr int kIdcPauseStatus = 1053;

enum class ControlKind {
  Static,
  Image,
  Edit,
  PushButton,
  ComboBox,
  GroupBox,
  RadioButton,
  ProgressBar
};

// Style flags a renderer honours.
inline constexpr unsigned kStyleBorder = 1u << 0;        // framed edit box or progress bar
inline constexpr unsigned kStyleAutoHScroll = 1u << 1;   // edit text scrolls sideways
inline constexpr unsigned kStyleDropDownList = 1u << 2;  // combo box: choose from the list only
inline constexpr unsigned kStyleVScroll = 1u << 3;       // combo box list scrolls
inline constexpr unsigned kStyleSmooth = 1u << 4;        // progress bar as one continuous bar
inline constexpr unsigned kStyleTransparent = 1u << 5;   // static text over what lies below
inline constexpr unsigned kStyleAutoRadio = 1u << 6;     // radio checks itself when clicked
inline constexpr unsigned kStyleGroup = 1u << 7;         // first control of a radio group

// Position and size in dialog units: x and width in quarters of the font's average character
// width, y and height in eighths of its height.
struct DialogRect {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

struct ControlTemplate {
  int id = kIdcStatic;
  ControlKind kind = ControlKind::Static;
  std::string_view text;
  DialogRect rect;
  unsigned style = 0;
  bool visible = true;  // shown at creation
  int bitmap = 0;       // image controls: the picture, shown at its own size
};

struct DialogTemplate {
  int id = 0;
  int cx = 0;  // dialog units
  int cy = 0;
  std::string_view fontName;
  int fontPoints = 0;
  std::span<const ControlTemplate> controls;
};

// Dialogs 107, 108 and 109, in page order.
std::span<const DialogTemplate> PageDialogs();
// The dialog with this id; throws std::out_of_range for an unknown id.
const DialogTemplate& FindDialog(int id);

}  // namespace stb::wizard
