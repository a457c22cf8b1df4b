#include "protocol/block_transfer.h"

#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "image/byte_source.h"
#include "protocol/command_channel.h"
#include "protocol/failure_note.h"
#include "protocol/file_problem.h"
#include "protocol/image_check.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

// The image file is open only while one step reads it.
class ImageFileScope {
 public:
  explicit ImageFileScope(CFile& file) : m_file(file) {}
  ~ImageFileScope() { m_file.Close(); }
  ImageFileScope(const ImageFileScope&) = delete;
  ImageFileScope& operator=(const ImageFileScope&) = delete;

 private:
  CFile& m_file;
};

// The reason first, so that a front end can show it with the box: the image file and what is
// wrong with it.
int FileError(CUpgradeState& sheet, std::string_view text, unsigned icon, const std::string& came) {
  FailBecause(sheet, "the image chosen to read", came);
  sheet.View().ShowMessageBox(BoxOwner::Sheet, text, text::kError, kMbOk | icon);
  return 0;
}

// A file shorter than its block table says was replaced or cut since it was chosen.
int ChangedImage(CUpgradeState& sheet, const std::string& came) {
  return FileError(sheet, text::kImageChanged, kMbIconStop, came);
}

// A zero-filled buffer of count bytes, or null when the memory is not there.
std::unique_ptr<std::uint8_t[]> AllocateBuffer(std::uint32_t count) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[count > 0 ? count : 1]());
}

// Reads count bytes from offset into a fresh buffer, with the messages the user sees when the file
// is shorter than the table says or the memory is missing. The length is checked before the
// buffer is taken, so a corrupt length never asks for gigabytes.
std::unique_ptr<std::uint8_t[]> ReadImageBytes(CUpgradeState& sheet, std::uint64_t offset,
                                               std::uint32_t count) {
  CFile& file = sheet.m_Page1.m_File;
  const std::string& path = sheet.m_Page1.m_strPath;
  const auto fileLength = file.Length();
  if (!fileLength) {
    FileError(sheet, text::kReadFileError, kMbIconStop, path + ": its length can not be read");
    return nullptr;
  }
  if (offset + count > *fileLength) {
    ChangedImage(sheet, path + " has " + std::to_string(*fileLength) + " bytes, its blocks need " +
                            std::to_string(offset + count));
    return nullptr;
  }
  auto buffer = AllocateBuffer(count);
  if (!buffer) {
    FileError(sheet, text::kNotEnoughMemory, 0,
              "no memory for " + std::to_string(count) + " bytes of " + path);
    return nullptr;
  }
  if (!file.Seek(offset) || file.Read(buffer.get(), count) != count) {
    FileError(sheet, text::kReadFileError, kMbIconStop,
              path + ": " + std::to_string(count) + " bytes at " + std::to_string(offset) +
                  " could not be read");
    return nullptr;
  }
  return buffer;
}

// The receiver was told to expect data (or may have been: its answer did not come) and the step
// failed: the abort marker makes it drop the transfer, so that what comes next, the greeting of a
// retry above all, is read as a command and not swallowed as block data. A Cancel that has taken
// the port meanwhile has sent the marker itself; this write then fails and changes nothing.
int AbandonTransfer(CUpgradeState& sheet) {
  CSerialPort& port = sheet.m_Port;
  DrainInput(port, 50);
  port.WriteBytes(wire::kAbortMarker.data(), static_cast<int>(wire::kAbortMarker.size()));
  return 0;
}

// Announces the data with the command ("transfer" or "transferraw" and its byte count) and sends it
// in frames. The data is in memory and checked before the command goes out, so nothing that can
// fail on the host lies between the receiver's 'O' and the frames. From the command on, until the
// last frame is accepted, a Cancel must tell the receiver to drop the transfer, and so must a
// failure of this step.
int AnnounceAndSend(CUpgradeState& sheet, const char* command, std::span<const std::uint8_t> data,
                    std::uint32_t percentTotal) {
  sheet.m_Page2.m_bTransferring = 1;
  const auto count = static_cast<std::uint32_t>(data.size());
  if (SendCommand(sheet, command, {count}) != 1 || !sheet.m_Run.Pause(100) ||
      (count > 0 && SendFrames(sheet, data, percentTotal) != 1))
    return AbandonTransfer(sheet);
  sheet.m_Page2.m_bTransferring = 0;
  return 1;
}

}  // namespace

int SendAddress(CUpgradeState& sheet) { return SendCommand(sheet, "address", {0}); }

int AddressPhase(CUpgradeState& sheet) { return SendAddress(sheet); }

int MoveBlock(CUpgradeState& sheet, int stbIndex, std::uint32_t size) {
  if (stbIndex < 0 || stbIndex >= sheet.m_nStbBlocks || !sheet.m_pStbBlocks) return 0;
  const StbBlock& block = sheet.m_pStbBlocks[stbIndex];
  if (SendCommand(sheet, "move", {block.id, size}, /*waitingDrain=*/true, /*replyPauseMs=*/100) !=
      1)
    return 0;
  // The bar counts the block's own size, like a transferred block, so a whole plan ends at 100.
  sheet.m_nBytesDone += block.length + 16;
  AdvanceTransferProgress(sheet, sheet.m_nTransferTotal);
  return 1;
}

int TransferBlock(CUpgradeState& sheet, int imageIndex) {
  if (imageIndex < 0 || imageIndex >= sheet.m_nImageBlocks || imageIndex >= kMaxImageBlocks)
    return 0;
  const ImageBlock& block = sheet.m_aImageBlocks[static_cast<std::size_t>(imageIndex)];
  // The plan refuses a block whose size does not fit the receiver's 32-bit count: a wrapped count
  // would announce a few bytes and send them as the whole block.
  const std::uint64_t total = std::uint64_t{block.length} + 16;
  if (total > std::numeric_limits<std::uint32_t>::max()) return 0;

  std::unique_ptr<std::uint8_t[]> buffer;
  // Entry 0 ("allcode") is sent from the start of the file, whatever offset it holds.
  const std::uint64_t offset = imageIndex == 0 ? 0 : block.offset;
  const std::string& path = sheet.m_Page1.m_strPath;
  {
    CFile& file = sheet.m_Page1.m_File;
    if (!file.OpenRead(path))
      return FileError(sheet, text::kCanNotOpenFile, kMbIconStop, FileOpenProblem(path, errno));
    ImageFileScope scope(file);
    buffer = ReadImageBytes(sheet, offset, static_cast<std::uint32_t>(total));
    if (!buffer) return 0;
  }
  const std::span<const std::uint8_t> data(buffer.get(), static_cast<std::size_t>(total));
  if (!BytesMatchImageTable(sheet, offset, data))
    return ChangedImage(sheet, path + ": block \"" + block.name + "\" differs from the one chosen");
  return AnnounceAndSend(sheet, "transfer", data, sheet.m_nTransferTotal);
}

int TransferRaw(CUpgradeState& sheet) {
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint32_t length = 0;
  const std::string& path = sheet.m_Page1.m_strPath;
  {
    CFile& file = sheet.m_Page1.m_File;
    if (!file.OpenRead(path))
      return FileError(sheet, text::kCanNotOpenFile, kMbIconStop, FileOpenProblem(path, errno));
    ImageFileScope scope(file);
    const auto fileLength = file.Length();
    // The receiver counts in 32 bits; a file it cannot be told the length of is not sent.
    if (!fileLength || *fileLength > std::numeric_limits<std::uint32_t>::max())
      return FileError(sheet, text::kReadFileError, kMbIconStop,
                       path + ": its length can not be read or is beyond 4 GiB");
    length = static_cast<std::uint32_t>(*fileLength);
    // The fit test of the information phase, again where the file is read: it may have grown.
    if (length > sheet.m_nFlashSize) return 0;
    buffer = ReadImageBytes(sheet, 0, length);
    if (!buffer) return 0;
  }
  const std::span<const std::uint8_t> data(buffer.get(), length);
  CMemorySource source(data);
  if (!HoldsChosenImage(source, sheet))
    return ChangedImage(sheet, path + " holds other blocks since it was chosen");
  sheet.m_nBytesTotal = length;  // the burn's progress counts against the whole file
  return AnnounceAndSend(sheet, "transferraw", data, length);
}

int TransferPhase(CUpgradeState& sheet) {
  IWizardView& view = sheet.View();
  view.SetText(kIdcLoadLabel, text::kLoading);
  StartLoadProgress(sheet);

  if (sheet.m_bWholeImage == 1) {
    if (TransferRaw(sheet) != 1) return 0;
  } else {
    if (!sheet.m_pPlan || sheet.m_nPlanSteps < 1) return 0;
    for (int k = 0; k < sheet.m_nPlanSteps; ++k) {
      const PlanStep step = sheet.m_pPlan[k];
      const int done = step.kind == kStepMove ? MoveBlock(sheet, step.index, step.size)
                                              : TransferBlock(sheet, step.index);
      if (done != 1) return 0;
      if (!sheet.m_Run.Pause(100)) return 0;
    }
  }
  view.ShowControl(kIdcLoadDone, true);
  view.ShowControl(kIdcBurnWarning, true);
  view.EnableButton(kBtnNext, true);
  return 1;
}

}  // namespace stb
