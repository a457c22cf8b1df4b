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
#include "protocol/file_problem.h"
#include "protocol/progress.h"
#include "protocol/receiver_info.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

constexpr int kDrainChunk = 50;
constexpr int kTotalPolls = 100000;
constexpr int kBlockBytePolls = kEchoPolls;
// After a damaged byte the rest of its block still comes back-to-back; once nothing has come for
// this long (0.1 s as written, well above a USB adapter's latency) the block is over.
constexpr int kQuietPolls = 10000;

// Reads and discards what is left of a block that arrived damaged, damaged bytes and all, until
// the line falls quiet (the receiver then waits for our answer). At most a block's worth.
void LetTheBlockPass(CSerialPort& port) {
  constexpr int kChunk = 50;
  std::array<std::uint8_t, kChunk> scratch;
  for (std::uint32_t passed = 0; passed < kDumpDiscardMax + kDumpBlockMax; passed += kChunk) {
    const std::uint64_t damagedBefore = port.Counts().damaged;
    if (port.ReadExact(scratch.data(), kChunk, kQuietPolls) == 1) continue;
    if (port.Counts().damaged == damagedBefore) return;
  }
}

// Reads one block after its 'H' into the reader, which then says whether its bytes are sound. A
// block that arrives with a damaged byte is rejected, and the rest of it is let pass first (the
// receiver sends a block in one go and then waits for the answer), so that the next block is read
// from its start. 0 when the line fails: no address or length came.
int ReceiveBlock(CUpgradeState& sheet, CDumpBlockReader& reader) {
  CSerialPort& port = sheet.m_Port;
  const std::uint64_t damagedBefore = port.Counts().damaged;
  const auto damaged = [&] { return port.Counts().damaged != damagedBefore; };
  std::array<std::uint8_t, 4> address{};
  std::array<std::uint8_t, 4> length{};
  if (port.ReadExact(address.data(), 4, kReplyPolls) != 1 ||
      port.ReadExact(length.data(), 4, kReplyPolls) != 1) {
    if (!damaged()) return 0;
    reader.Start(LoadBe32(address.data()), 0);
    reader.Missing();
    LetTheBlockPass(port);
    return 1;
  }
  reader.Start(LoadBe32(address.data()), LoadBe32(length.data()));
  std::array<std::uint8_t, kDumpBlockMax> bytes{};
  for (DumpRead read = reader.Next(); read.count > 0; read = reader.Next()) {
    if (read.pauseFirst && !sheet.m_Run.Pause(10)) return 0;
    const int wanted = static_cast<int>(std::min<std::uint32_t>(read.count, kDumpBlockMax));
    // The receiver sends a block in one go after its header: a byte that does not follow the one
    // before within kBlockBytePolls was lost on the line, and waiting longer for it only delays
    // the 'E' that has the block sent again.
    const int got = port.ReadEach(bytes.data(), wanted, kBlockBytePolls);
    reader.Take(std::span(bytes.data(), static_cast<std::size_t>(got)));
    if (got < wanted) {
      reader.Missing();
      if (damaged()) LetTheBlockPass(port);
    }
  }
  return 1;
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

// What the ledger says of a block that passed its own checks, carried out: 1 to go on.
int StoreBlock(CUpgradeState& sheet, const CDumpBlockReader& reader, DumpVerdict verdict) {
  const std::uint32_t address = reader.Address();
  if (verdict == DumpVerdict::Conflict) {
    ShowFailure(sheet, std::string(text::kDumpConflictPrefix) + std::to_string(address) +
                           std::string(text::kDumpConflictSuffix));
    return FailBecause(sheet, Kilobyte(address) + " with the bytes it came with before",
                       "other bytes (their CRC-32 differs)");
  }
  if (verdict != DumpVerdict::Store) return 1;
  CFile& file = sheet.m_Page1.m_File;
  const auto data = reader.Data();
  // A dump that cannot be stored must not end as a success.
  if (!file.Seek(reader.Offset()) || file.Write(data.data(), data.size()) != data.size())
    return FailBecause(sheet, "the dump file to take " + Kilobyte(address), "a write error");
  return 1;
}

std::string NoProgress(const CDumpLedger& ledger, std::uint32_t address) {
  if (ledger.RejectionsInARow() >= kMaxRejectionsInARow)
    return Kilobyte(address) + " (as its address came) rejected " +
           std::to_string(ledger.RejectionsInARow()) + " times in a row";
  return std::to_string(ledger.BlocksWithoutProgress()) + " blocks in a row with no new kilobyte";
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
    NoteFileProblem(sheet, "dump file", "a file to be made there", DumpFileProblem(page.m_strPath));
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
  // Nothing, or something no flash is: a damaged total must not make a short dump a success.
  if (!IsDumpTotal(total)) {
    ShowFailure(sheet, std::string(text::kDumpTotalPrefix) + std::to_string(total) +
                           std::string(text::kDumpTotalSuffix));
    return Fail(file, FailBecause(sheet,
                                  "a flash size as the dump's total (a whole number of "
                                  "kilobytes, at most " +
                                      std::to_string(LargestFlashSize()) + ")",
                                  "it came as " + std::to_string(total)));
  }

  CDumpLedger ledger;
  ledger.Start(total);
  CDumpBlockReader reader;
  while (!ledger.Complete()) {
    const char request = wire::kBlockRequest;
    if (port.WriteBytes(&request, 1) != 1)
      return Fail(file, FailWaiting(sheet, "the line to take the block request 'H'"));
    if (ReceiveBlock(sheet, reader) != 1)
      return Fail(file, FailWaiting(sheet, "a block's address and length (8 bytes)"));
    DumpVerdict verdict = DumpVerdict::Reject;
    if (reader.Accepted())
      verdict = ledger.Judge(reader.Address(), reader.Data());
    else
      ledger.Rejected();
    if (StoreBlock(sheet, reader, verdict) != 1) return Fail(file);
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
    if (ledger.Stalled()) {
      ShowFailure(sheet, std::string(text::kDumpNoProgress));
      return Fail(file, FailBecause(sheet, "new kilobytes of the flash",
                                    NoProgress(ledger, reader.Address())));
    }
  }
  // Out of order, the last block stored need not be the one at the end.
  if (sheet.m_nPercentShown != 100) {
    sheet.m_nPercentShown = 100;
    ShowProgress(sheet, kIdcLoadProgress, kIdcLoadPercent, 100);
  }
  // Every kilobyte below the total, and nothing beyond it.
  if (file.Length() != std::optional<std::uint64_t>(total))
    return Fail(file, FailBecause(sheet, "a dump file of " + std::to_string(total) + " bytes",
                                  "another length"));
  if (!file.Commit())
    return FailBecause(sheet, "the dump file to be put in place", "a file system error");
  return 1;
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
