// Choosing an image file in upgrade mode, shared by the wizard's browse button and the command
// line: test-open, validate, load the block table and refill the upgrade-type list. Failures are
// shown as message boxes owned by the source page.
#pragma once

#include <string>

namespace stb {

struct CUpgradeState;

enum class FileChoice {
  Loaded,         // table, count and type list refilled, m_nType = 0: refresh the page's controls
  OpenFailed,     // "Can not open file!" shown, m_strPath emptied, nothing else changed
  FormatIllegal,  // "File format illegal, please check it!" shown, m_nImageBlocks = 0, path kept
};

// On success the path is remembered as the image the table was loaded from (m_imagePath).
FileChoice ChooseImageFile(CUpgradeState& sheet, const std::string& path);

// Whether m_strPath names the image the table and the type list were loaded from. A path typed or
// edited by hand since then is not: Next puts it through ChooseImageFile first.
bool PathIsChosenImage(const CUpgradeState& sheet);

}  // namespace stb
