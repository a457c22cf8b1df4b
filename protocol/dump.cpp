#include "protocol/dump.h"

#include <algorithm>
#include <array>
#include <new>

#include "base/big_endian.h"
#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/command_channel.h"
#include "protocol/dump_block.h"
#include "protocol/progress.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

constexpr int kDrainChunk = 50;
constexpr int kTotalPolls = 100000;

// Reads one block after its 'H' and stores it when accepted. 0 when the line or the file fails.
int ReceiveBlock(CUpgradeState& sheet, CDumpBlockReader& reader) {
  CSerialPort& port = sheet.m_Port;
  std::array<std::uint8_t, 4> address{};
  std::array<std::uint8_t, 4> length{};
  if (port.ReadExact(address.data(), 4, kReplyPolls) != 1) return 0;
  if (port.ReadExact(length.data(), 4, kReplyPolls) != 1) return 0;
  reader.Start(LoadBe32(address.data()), LoadBe32(length.data()));
  std::array<std::uint8_t, kDumpBlockMax> bytes{};
  for (DumpRead read = reader.Next(); read.count > 0; read = reader.Next()) {
    if (read.pauseFirst && !sheet.m_Run.Pause(10)) return 0;
    const int wanted = static_cast<int>(std::min<std::uint32_t>(read.count, kDumpBlockMax));
    // Data bytes each get the full allowance after the one before; the CRC gets it as a whole.
    const int got = read.perByte
                        ? port.ReadEach(bytes.data(), wanted, kReplyPolls)
                        : (port.ReadExact(bytes.data(), wanted, kReplyPolls) == 1 ? wanted : 0);
    reader.Take(std::span(bytes.data(), static_cast<std::size_t>(got)));
    if (got < wanted) reader.Missing();
  }
  if (!reader.Accepted()) return 1;
  CFile& file = sheet.m_Page1.m_File;
  const auto data = reader.Data();
  // A dump that cannot be stored must not end as a success.
  if (!file.Seek(reader.Offset()) || file.Write(data.data(), data.size()) != data.size()) return 0;
  return 1;
}

int Fail(CFile& file) {
  file.Close();  // discards the temporary file; the user's earlier file stays
  return 0;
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
  if (!file.IsOpen()) return 0;

  DrainInput(port, kDrainChunk);
  if (port.SendEchoed("dump", 4, kEchoPolls) != 1) return Fail(file);
  if (!sheet.m_Run.Pause(10)) return Fail(file);
  if (port.SendEchoed("\r", 1, kEchoPolls) != 1) return Fail(file);
  std::array<std::uint8_t, 4> totalField{};
  if (port.ReadExact(totalField.data(), 4, kTotalPolls) != 1) return Fail(file);
  const std::uint32_t total = LoadBe32(totalField.data());
  DrainInput(port, kDrainChunk);

  CDumpCoverage coverage;
  try {
    coverage.Start(total);
  } catch (const std::bad_alloc&) {
    return Fail(file);
  }
  CDumpBlockReader reader;
  while (!coverage.Complete()) {
    const char request = wire::kBlockRequest;
    if (port.WriteBytes(&request, 1) != 1) return Fail(file);
    if (ReceiveBlock(sheet, reader) != 1) return Fail(file);
    if (reader.Accepted()) {
      coverage.Store(reader.Offset(), reader.Data().size());
      // The bar shows where the last accepted block ends; out of order it may move backwards.
      const int percent = DumpPercent(reader.Offset() + reader.Data().size(), total);
      if (percent != sheet.m_nPercentShown) {
        sheet.m_nPercentShown = percent;
        ShowProgress(sheet, kIdcLoadProgress, kIdcLoadPercent, percent);
      }
    }
    const auto ack = DumpAck(reader.Accepted(), reader.Address());
    if (port.WriteBytes(ack.data(), static_cast<int>(ack.size())) != static_cast<int>(ack.size()))
      return Fail(file);
  }
  // Out of order, the last block stored need not be the one at the end.
  if (total > 0 && sheet.m_nPercentShown != 100) {
    sheet.m_nPercentShown = 100;
    ShowProgress(sheet, kIdcLoadProgress, kIdcLoadPercent, 100);
  }
  return file.Commit() ? 1 : 0;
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
