#include "protocol/image_check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/big_endian.h"
#include "base/file.h"
#include "base/texts.h"
#include "base/ui_ids.h"
#include "image/byte_source.h"
#include "image/crc32.h"
#include "image/image_file.h"
#include "protocol/failure_note.h"
#include "protocol/file_problem.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

int ImageBlockCount(const CUpgradeState& sheet) {
  return std::clamp(sheet.m_nImageBlocks, 0, kMaxImageBlocks);
}

bool SameBlock(const ImageBlock& a, const ImageBlock& b) {
  return a.id == b.id && a.length == b.length && a.next == b.next && a.offset == b.offset &&
         a.crc == b.crc && a.name == b.name;
}

// The CRC of a run of bytes of any size, in pieces the checksum routine takes.
std::uint32_t CrcOf(const std::uint8_t* data, std::size_t count) {
  constexpr std::size_t kPiece = 1u << 20;
  std::uint32_t crc = kCrcInit;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(kPiece, count - done);
    crc = CrcUpdate(crc, data + done, static_cast<std::int32_t>(n));
    done += n;
  }
  return crc;
}

// Whether a chain of count blocks that validated in source has the state's block table.
bool TableMatches(IByteSource& source, int count, const CUpgradeState& sheet) {
  const int n = ImageBlockCount(sheet);
  if (n == 0 || count != n) return false;
  std::array<ImageBlock, kMaxImageBlocks> table{};
  LoadImageBlocks(source, n, table);
  return std::equal(table.begin(), table.begin() + n, sheet.m_aImageBlocks.begin(), SameBlock);
}

// The reason first, so that a front end can show it with the box.
int Refuse(CUpgradeState& sheet, std::string_view text, std::string_view expected,
           const std::string& came) {
  FailBecause(sheet, expected, came);
  sheet.View().ShowMessageBox(BoxOwner::Sheet, text, text::kError, kMbOk | kMbIconStop);
  return 0;
}

}  // namespace

bool HoldsChosenImage(IByteSource& source, const CUpgradeState& sheet) {
  return TableMatches(source, ValidateImage(source, kMaxImageNext), sheet);
}

bool BytesMatchImageTable(const CUpgradeState& sheet, std::uint64_t start,
                          std::span<const std::uint8_t> bytes) {
  const std::uint64_t end = start + bytes.size();
  for (int i = 0; i < ImageBlockCount(sheet); ++i) {
    const ImageBlock& entry = sheet.m_aImageBlocks[static_cast<std::size_t>(i)];
    // Block 0 starts the file; its entry's offset is where the "allcode" span begins.
    const std::uint64_t at = i == 0 ? 0 : entry.offset;
    if (at < start || at + 16 > end) continue;
    const std::uint8_t* head = bytes.data() + (at - start);
    const std::uint32_t length = LoadBe32(head + 4);
    const std::uint32_t crc = LoadBe32(head + 12);
    if (LoadBe32(head) != entry.id || LoadBe32(head + 8) != entry.next || crc != entry.crc)
      return false;
    if (i > 0 && length != entry.length) return false;
    if (crc == kNoCrcMarker || at + 16 + length > end) continue;
    if (CrcOf(head + 16, length) != crc) return false;
  }
  return true;
}

int CheckImagePhase(CUpgradeState& sheet) {
  const std::string& path = sheet.m_Page1.m_strPath;
  std::error_code ec;
  CFile file;
  if (std::filesystem::is_directory(path, ec) || !file.OpenRead(path))
    return Refuse(sheet, text::kCanNotOpenFile, "the image chosen to open",
                  FileOpenProblem(path, errno));
  CFileSource source(file);
  const int count = ValidateImage(source, kMaxImageNext);
  if (count == 0)
    return Refuse(sheet, text::kFileFormatIllegal, "the image chosen",
                  path + " no longer holds a valid image");
  if (!TableMatches(source, count, sheet))
    return Refuse(sheet, text::kImageChanged, "the image chosen",
                  path + " holds other blocks since it was chosen");
  return 1;
}

}  // namespace stb
