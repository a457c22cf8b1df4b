#include "protocol/file_choice.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "image/image_file.h"
#include "image/upgrade_types.h"
#include "protocol/failure_note.h"
#include "protocol/file_problem.h"
#include "state/upgrade_state.h"

namespace stb {

FileChoice ChooseImageFile(CUpgradeState& sheet, const std::string& path) {
  CSourceSettings& page = sheet.m_Page1;
  page.m_strPath = path;
  // A folder opens for reading on some systems but never holds an image: it can't be opened as one.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec) || !page.m_File.OpenRead(path)) {
    // The reason first, so that a front end can show it with the box.
    NoteFileProblem(sheet, "image file", "the file to open for reading",
                    FileOpenProblem(path, errno));
    sheet.View().ShowMessageBox(BoxOwner::Page1, text::kCanNotOpenFile, text::kWarning,
                                kMbIconExclamation);
    page.m_strPath.clear();
    return FileChoice::OpenFailed;
  }
  page.m_nMaxImage = static_cast<int>(kMaxImageNext);
  page.m_nBaud = 115200;
  page.m_File.Close();

  sheet.m_nImageBlocks = ValidateImage(path, static_cast<std::uint32_t>(page.m_nMaxImage));
  // The fill pass runs whatever the count; with 0 blocks it leaves the table alone.
  LoadImageBlocks(path, sheet.m_nImageBlocks, sheet.m_aImageBlocks);
  if (sheet.m_nImageBlocks == 0) {
    // The list and the choice stay as they were; the page keeps its controls. No image is loaded.
    sheet.m_imagePath.clear();
    sheet.View().ShowMessageBox(BoxOwner::Page1, text::kFileFormatIllegal, text::kError,
                                kMbIconStop);
    return FileChoice::FormatIllegal;
  }
  sheet.m_typeList = BuildUpgradeTypes(sheet.m_aImageBlocks, sheet.m_nImageBlocks);
  sheet.m_imagePath = path;
  page.m_nType = 0;
  return FileChoice::Loaded;
}

bool PathIsChosenImage(const CUpgradeState& sheet) {
  return !sheet.m_imagePath.empty() && sheet.m_Page1.m_strPath == sheet.m_imagePath;
}

}  // namespace stb
