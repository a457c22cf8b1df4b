#include "protocol/verify.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "base/file.h"
#include "base/native_file.h"
#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/dump.h"
#include "protocol/progress.h"
#include "protocol/receiver_info.h"
#include "protocol/sent_layout.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
  return text;
}

std::string ByteHex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

int Mismatch(CUpgradeState& sheet, const std::string& what) {
  sheet.View().ShowMessageBox(
      BoxOwner::Sheet,
      std::string(text::kVerifyFailedPrefix) + what + std::string(text::kVerifyNotRebooted),
      text::kError, kMbOk);
  return 0;
}

std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
  CFile file;
  if (!file.OpenRead(path)) return std::nullopt;
  const std::optional<std::uint64_t> length = file.Length();
  if (!length || *length > 0x10000000u) return std::nullopt;  // no image or flash is that large
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*length));
  if (!file.Seek(0) || file.Read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  return bytes;
}

// The header fields of a block as the image file holds them.
struct Header {
  std::uint32_t id = 0;
  std::uint32_t length = 0;
  std::uint32_t crc = 0;
  std::string name;
};

std::optional<Header> HeaderAt(const std::vector<std::uint8_t>& image, std::uint64_t offset) {
  constexpr std::size_t kNameEnd = 32;
  if (offset > image.size() || image.size() - offset < kNameEnd) return std::nullopt;
  const std::uint8_t* at = image.data() + offset;
  Header header{LoadBe32(at), LoadBe32(at + 4), LoadBe32(at + 12), {}};
  for (std::size_t i = 16; i < kNameEnd && at[i] != 0; ++i) header.name += static_cast<char>(at[i]);
  return header;
}

std::string BlockText(const Header& header, std::uint64_t flashOffset) {
  return "block \"" + header.name + "\" (id " + Hex(header.id) + ", sent to flash offset " +
         Hex(flashOffset) + ")";
}

// The receiver's list, asked for again, against every block sent: the n-th block sent with an id
// is the n-th block of that id in the list (a plan may send two blocks with one id, each to the
// next receiver block with it). Empty when the list agrees; otherwise how it differs. How the
// receiver keeps its list is its own affair (some renew it only when they restart), so this
// alone never fails a run.
std::string BlockListDifference(CUpgradeState& sheet, const std::vector<std::uint8_t>& image,
                                const std::vector<SentBlock>& sent) {
  if (ReadVersion(sheet) != 1) return "the receiver's block list could not be read again";
  std::vector<std::pair<std::uint32_t, int>> seen;  // id, blocks sent with it so far
  for (const SentBlock& block : sent) {
    const std::optional<Header> header = HeaderAt(image, block.fileOffset);
    if (!header) return "the image file no longer holds the blocks it sent";
    auto counted = std::find_if(seen.begin(), seen.end(),
                                [&](const auto& entry) { return entry.first == header->id; });
    if (counted == seen.end()) counted = seen.insert(seen.end(), {header->id, 0});
    const int wanted = counted->second++;
    const StbBlock* listed = nullptr;
    for (int i = 0, found = 0; i < sheet.m_nStbBlocks && listed == nullptr; ++i) {
      const StbBlock& candidate = sheet.m_pStbBlocks[static_cast<std::size_t>(i)];
      if (candidate.id == header->id && found++ == wanted) listed = &candidate;
    }
    if (listed == nullptr)
      return BlockText(*header, block.flashOffset) + " is not in the receiver's block list";
    if (listed->length != header->length || listed->crc != header->crc) {
      return "the receiver lists " + BlockText(*header, block.flashOffset) + " with length " +
             std::to_string(listed->length) + " and CRC " + Hex(listed->crc) +
             "; it was sent with length " + std::to_string(header->length) + " and CRC " +
             Hex(header->crc);
    }
  }
  return {};
}

// The flash read back with the dump exchange, through a file in the temporary folder (the dump
// writes files) that only this user may read: the flash may hold keys. The image file is closed
// between transfer steps, so its file object is free.
std::optional<std::vector<std::uint8_t>> ReadBackFlash(CUpgradeState& sheet) {
  const std::string path = MakePrivateTempFile("stbflash-readback");
  CFile& file = sheet.m_Page1.m_File;
  file.Close();
  if (path.empty() || !file.OpenReplace(path)) {
    if (!path.empty()) {
      std::error_code error;
      std::filesystem::remove(PathFromUtf8(path), error);
    }
    Mismatch(sheet, "the flash read back can not be stored in the temporary folder.");
    return std::nullopt;
  }
  ResetProgress(sheet, kIdcLoadProgress, kIdcLoadPercent);  // the read-back's bar, from 0
  sheet.m_nBytesDone = 0;
  sheet.m_nPercentShown = 0;
  const bool read = DumpFlash(sheet) == 1;  // closes the file whatever happens
  std::optional<std::vector<std::uint8_t>> flash;
  if (read) flash = ReadWhole(path);
  std::error_code error;
  std::filesystem::remove(PathFromUtf8(path), error);
  if (!read) Mismatch(sheet, "the flash could not be read back.");
  if (read && !flash) Mismatch(sheet, "the flash read back could not be read from " + path + ".");
  return flash;
}

int CompareFlash(CUpgradeState& sheet, const std::vector<std::uint8_t>& image,
                 const std::vector<SentRange>& ranges) {
  const std::optional<std::vector<std::uint8_t>> flash = ReadBackFlash(sheet);
  if (!flash) return 0;
  for (const RangeCheck& check : CheckRanges(ranges, image, *flash)) {
    if (check.matches) continue;
    const std::uint64_t at = check.firstDifference;
    const std::string block = "block \"" + check.range.name + "\"";
    if (at >= flash->size())
      return Mismatch(sheet, "the flash read back ends at " + Hex(flash->size()) + ", before " +
                                 block + " ends.");
    const std::uint64_t from = check.range.fileOffset + (at - check.range.flashOffset);
    return Mismatch(sheet, block + " differs at flash offset " + Hex(at) + ": the receiver holds " +
                               ByteHex((*flash)[at]) + " where " + ByteHex(image[from]) +
                               " was sent.");
  }
  return 1;
}

}  // namespace

int VerifyPhase(CUpgradeState& sheet) {
  if (sheet.m_verify == VerifyMode::None) return 1;
  const std::optional<std::vector<std::uint8_t>> image = ReadWhole(sheet.m_Page1.m_strPath);
  if (!image) return Mismatch(sheet, "the image file can not be read again to compare with.");
  // Where everything went, from the plan and the receiver table as they were for the transfer.
  const std::vector<SentBlock> sent = SentBlocks(sheet);
  const std::vector<SentRange> ranges = SentLayout(sheet, image->size());
  const std::string listDifference = BlockListDifference(sheet, *image, sent);
  // The bytes decide: a list that agrees is enough for --verify=blocks, one that does not has
  // the flash read back.
  if (sheet.m_verify == VerifyMode::Full || !listDifference.empty()) {
    if (CompareFlash(sheet, *image, ranges) != 1) return 0;
  }
  if (!listDifference.empty()) {
    sheet.View().ShowMessageBox(BoxOwner::Sheet,
                                std::string(text::kVerifyListNotePrefix) + listDifference +
                                    std::string(text::kVerifyListNoteSuffix),
                                text::kWarning, kMbOk | kMbIconExclamation);
  }
  return 1;
}

}  // namespace stb
