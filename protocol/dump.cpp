#include "protocol/dump.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/big_endian.h"
#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/command_channel.h"
#include "protocol/dump_block.h"
#include "protocol/dump_ledger.h"
#include "protocol/failure_note.h"
#include "protocol/progress.h"
#include "protocol/receiver_info.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

constexpr int kDrainChunk = 50;
constexpr int kTotalPolls = 100000;
// Each byte of a block is allowed what the protocol allows a reply byte: a receiver may pause
// within a block (between its header and its data, say) for up to that long.
constexpr int kBlockBytePolls = kReplyPolls;
// A failed block whose end can not be told is let pass until the line falls quiet; a receiver
// that keeps sending beyond this many bytes is out of step for good.
constexpr std::uint32_t kMostToLetPass = 0x10000 + 2 * kDumpBlockMax;

// Reads and discards what is left of a failed block, so that the next header is read from its
// start: left bytes when the reader knows how many the receiver is still sending (then also
// whatever is queued right after them, which would be a sign of having fallen out of step), or
// until no byte has come for a byte's allowance. False when the line does not fall quiet.
bool LetTheBlockPass(CSerialPort& port, std::optional<std::uint32_t> end) {
  std::array<std::uint8_t, 64> scratch;
  bool known = end.has_value();
  std::uint32_t left = end.value_or(0);
  std::uint32_t passed = 0;
  for (;;) {
    if (known && left == 0) {
      if (port.QueuedBytes() == 0) return true;
      known = false;  // more than the block: wait for the line to fall quiet
    }
    if (passed > kMostToLetPass) return false;
    const std::uint32_t wanted = known ? std::min<std::uint32_t>(left, scratch.size())
                                       : static_cast<std::uint32_t>(scratch.size());
    const std::uint64_t damagedBefore = port.Counts().damaged;
    const int got = port.ReadEach(scratch.data(), static_cast<int>(wanted), kBlockBytePolls);
    std::uint32_t taken = static_cast<std::uint32_t>(std::max(got, 0));
    if (taken < wanted) {
      // Nothing for a byte's allowance: the receiver waits for the answer.
      if (port.Counts().damaged == damagedBefore) return true;
      ++taken;  // a damaged byte, gone from the line
    }
    passed += taken;
    left -= std::min(left, taken);
  }
}

enum class Received { Block, NoHeader, NotQuiet };

// Reads one block after its 'H' into the reader, which then says whether it is sound; a block that
// failed is let pass before it is answered. NoHeader when no address or length came.
Received ReceiveBlock(CUpgradeState& sheet, CDumpBlockReader& reader) {
  CSerialPort& port = sheet.m_Port;
  const std::uint64_t damagedBefore = port.Counts().damaged;
  const auto damaged = [&] { return port.Counts().damaged != damagedBefore; };
  std::array<std::uint8_t, 4> address{};
  std::array<std::uint8_t, 4> length{};
  if (port.ReadExact(address.data(), 4, kReplyPolls) != 1 ||
      port.ReadExact(length.data(), 4, kReplyPolls) != 1) {
    if (!damaged()) return Received::NoHeader;
    reader.Start(LoadBe32(address.data()), 0);  // no length: the block's end is unknown
  } else {
    reader.Start(LoadBe32(address.data()), LoadBe32(length.data()));
  }
  std::array<std::uint8_t, kDumpBlockMax> bytes{};
  for (DumpRead read = reader.Next(); read.count > 0; read = reader.Next()) {
    if (read.pauseFirst && !sheet.m_Run.Pause(10)) return Received::NoHeader;
    const std::uint64_t damagedBeforeRead = port.Counts().damaged;
    const int wanted = static_cast<int>(read.count);
    const int got = port.ReadEach(bytes.data(), wanted, kBlockBytePolls);
    reader.Take(std::span(bytes.data(), static_cast<std::size_t>(std::max(got, 0))));
    if (got < wanted) {
      if (port.Counts().damaged != damagedBeforeRead)
        reader.Damaged();
      else
        reader.Missing();
    }
  }
  if (!reader.Accepted() && !LetTheBlockPass(port, reader.LeftOnTheLine()))
    return Received::NotQuiet;
  return Received::Block;
}

int Fail(CFile& file, int failure = 0) {
  file.Close();  // discards the temporary file; the user's earlier file stays
  return failure;
}

int ShowFailure(CUpgradeState& sheet, const std::string& text) {
  sheet.View().ShowMessageBox(BoxOwner::Sheet, text, text::kError, kMbOk);
  return 0;
}

std::string Kilobyte(std::uint32_t address) { return "kilobyte " + std::to_string(address); }

// A kilobyte that came again with other bytes: the dump can not be trusted.
int Conflict(CUpgradeState& sheet, std::uint32_t address) {
  ShowFailure(sheet, std::string(text::kDumpConflictPrefix) + std::to_string(address) +
                         std::string(text::kDumpConflictSuffix));
  return FailBecause(sheet, Kilobyte(address) + " with the bytes it came with before",
                     "other bytes");
}

std::string NoProgress(const CDumpLedger& ledger, DumpStall stall, std::uint32_t address) {
  switch (stall) {
    case DumpStall::Rejections:
      return Kilobyte(address) + " (as its address came) rejected " +
             std::to_string(ledger.RejectionsInARow()) + " times in a row";
    case DumpStall::NoNewBytes:
      return std::to_string(ledger.BlocksWithoutProgress()) + " blocks in a row with no new bytes";
    case DumpStall::Ceiling:
      return std::to_string(ledger.RequestCeiling()) + " blocks asked for, the most a dump of " +
             std::to_string(ledger.Blocks()) + " kilobytes may take";
    case DumpStall::None:
      break;
  }
  return {};
}

// The dump is complete: its image goes into the file, which takes the chosen file's place.
int StoreDump(CUpgradeState& sheet, const CDumpLedger& ledger) {
  CFile& file = sheet.m_Page1.m_File;
  const auto image = ledger.Image();
  // A dump that cannot be stored must not end as a success.
  if (!image.empty() && (!file.Seek(0) || file.Write(image.data(), image.size()) != image.size()))
    return Fail(file, FailBecause(sheet, "the dump file to take the flash", "a write error"));
  if (file.Length() != std::optional<std::uint64_t>(image.size()))
    return Fail(file,
                FailBecause(sheet, "a dump file of " + std::to_string(image.size()) + " bytes",
                            "another length"));
  if (!file.Commit())
    return FailBecause(sheet, "the dump file to be put in place", "a file system error");
  return 1;
}

}  // namespace

int PrepareDumpFile(CUpgradeState& sheet) {
  CSourceSettings& page = sheet.m_Page1;
  const unsigned style = kMbOk | kMbIconExclamation;
  if (page.m_strPath.empty()) {
    sheet.View().ShowMessageBox(BoxOwner::Page1, text::kSpecifyFile, text::kWarning, style);
    return 0;
  }
  if (!page.m_File.OpenReplace(page.m_strPath)) {
    sheet.View().ShowMessageBox(BoxOwner::Page1, text::kCanNotOpenFile, text::kWarning, style);
    page.m_strPath.clear();
    return 0;
  }
  return 1;
}

int DumpFlash(CUpgradeState& sheet) {
  CSerialPort& port = sheet.m_Port;
  CFile& file = sheet.m_Page1.m_File;
  // Without the file page 1's Next opened there is nowhere to put the flash: ask for nothing.
  if (!file.IsOpen()) return FailBecause(sheet, "an open dump file", "none");

  DrainInput(port, kDrainChunk);
  if (port.SendEchoed("dump", 4, kEchoPolls) != 1)
    return Fail(file, FailWaiting(sheet, "the echo of \"dump\""));
  if (!sheet.m_Run.Pause(10)) return Fail(file);
  if (port.SendEchoed("\r", 1, kEchoPolls) != 1)
    return Fail(file, FailWaiting(sheet, "the echo of \"\\r\""));
  std::array<std::uint8_t, 4> totalField{};
  if (port.ReadExact(totalField.data(), 4, kTotalPolls) != 1)
    return Fail(file, FailWaiting(sheet, "the dump's total (4 bytes)"));
  const std::uint32_t total = LoadBe32(totalField.data());
  DrainInput(port, kDrainChunk);
  // More than any flash holds is damage (no receiver sends it): a short dump must not pass.
  if (!IsDumpTotal(total)) {
    ShowFailure(sheet, std::string(text::kDumpTotalPrefix) + std::to_string(total) +
                           std::string(text::kDumpTotalSuffix));
    return Fail(file, FailBecause(sheet,
                                  "a flash size as the dump's total (at most " +
                                      std::to_string(LargestFlashSize()) + ")",
                                  "it came as " + std::to_string(total)));
  }

  CDumpLedger ledger;
  ledger.Start(total);
  if (total == 0) {
    // The receiver has nothing to give: the dump succeeds and its file is empty.
    sheet.View().ShowMessageBox(BoxOwner::Sheet, text::kDumpEmpty, text::kWarning,
                                kMbOk | kMbIconExclamation);
  }
  CDumpBlockReader reader;
  while (!ledger.Complete()) {
    const char request = wire::kBlockRequest;
    if (port.WriteBytes(&request, 1) != 1)
      return Fail(file, FailWaiting(sheet, "the line to take the block request 'H'"));
    switch (ReceiveBlock(sheet, reader)) {
      case Received::Block:
        break;
      case Received::NoHeader:
        return Fail(file, FailWaiting(sheet, "a block's address and length (8 bytes)"));
      case Received::NotQuiet:
        return Fail(file, FailBecause(sheet, "the line to fall quiet after a damaged block",
                                      "more than " + std::to_string(kMostToLetPass) +
                                          " bytes kept coming"));
    }
    DumpVerdict verdict = DumpVerdict::Reject;
    if (reader.Accepted())
      verdict = ledger.Judge(reader.Address(), reader.Data());
    else
      ledger.Rejected();
    if (verdict == DumpVerdict::Conflict) return Fail(file, Conflict(sheet, reader.Address()));
    const bool accepted = verdict == DumpVerdict::Store || verdict == DumpVerdict::Again;
    if (accepted) {
      // The bar shows where the last accepted block ends; out of order it may move backwards.
      const int percent = DumpPercent(reader.Offset() + reader.Data().size(), total);
      if (percent != sheet.m_nPercentShown) {
        sheet.m_nPercentShown = percent;
        ShowProgress(sheet, kIdcLoadProgress, kIdcLoadPercent, percent);
      }
    }
    const auto ack = DumpAck(accepted, reader.Address());
    if (port.WriteBytes(ack.data(), static_cast<int>(ack.size())) != static_cast<int>(ack.size()))
      return Fail(file, FailWaiting(sheet, "the line to take the acknowledgement"));
    if (const DumpStall stall = ledger.Stalled(); !ledger.Complete() && stall != DumpStall::None) {
      ShowFailure(sheet, std::string(text::kDumpNoProgress));
      return Fail(file, FailBecause(sheet, "new bytes of the flash",
                                    NoProgress(ledger, stall, reader.Address())));
    }
  }
  // Out of order, the last block stored need not be the one at the end.
  if (sheet.m_nPercentShown != 100) {
    sheet.m_nPercentShown = 100;
    ShowProgress(sheet, kIdcLoadProgress, kIdcLoadPercent, 100);
  }
  return StoreDump(sheet, ledger);
}

int DumpPhase(CUpgradeState& sheet) {
  IWizardView& view = sheet.View();
  // Label 1010 keeps the text page 2 gave it on activation ("unloading").
  StartLoadProgress(sheet);
  if (DumpFlash(sheet) != 1) return 0;
  view.ShowControl(kIdcLoadDone, true);
  view.EnableButton(kBtnFinish, true);
  view.EnableButton(kBtnBack, true);
  view.EnableButton(kBtnCancel, false);
  return 1;
}

}  // namespace stb
