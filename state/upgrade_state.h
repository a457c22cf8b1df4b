// Everything the steps of an upgrade or a dump share: the image block table, what the receiver
// reported, the plan, the progress counters, the worker and the serial port, with the settings of
// the source page and the transfer flag and handshake lock of the progress page.
//
// The state is plain data read and written directly by the phases. The wizard sheet carries one
// (the sheet derives from it); the command line and the tests use it alone. The receiver table and
// the plan are taken per run and released at the end of every run.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/event.h"
#include "base/file.h"
#include "base/run_control.h"
#include "base/wizard_view.h"
#include "image/image_block.h"
#include "serial/serial_port.h"
#include "state/plan_step.h"
#include "state/run_failure.h"
#include "state/stb_block.h"

namespace stb {

class CWorker;  // base/worker.h

// Settings of the source page (page 1).
struct CSourceSettings {
  int m_nBaud = 115200;
  int m_nMaxImage = 0;          // set to 0x200000 when an image file has been opened
  CFile m_File;                 // the image file (read) or the dump file (written)
  int m_nPort = 0;              // 0-based port choice; the port used is number m_nPort + 1
  std::string m_strPortDevice;  // when not empty, the device path opened instead of m_nPort
  int m_nType = -1;             // upgrade-type list position, -1 for none
  std::string m_strPath;
  int m_bDumpMode = 0;
  int m_bUpgradeMode = 1;
};

// State of the progress page (page 2) that the protocol uses.
struct CProgressPageState {
  // 1 from the moment a transfer step's checked data is about to be announced until the receiver
  // has accepted all of it; a failed step leaves it at 1 (having sent the abort marker itself).
  std::atomic<int> m_bTransferring{0};
  std::mutex m_csHandshake;
  // Held by the abort of a transfer from before it takes the port until its marker is written,
  // and by the worker around closing the port, so a worker failing because of the abort never
  // closes the line before the marker has gone out.
  std::mutex m_abortMutex;
};

// The read-back after a burn, asked for on the command line (--verify); the wizard never asks.
enum class VerifyMode {
  None,    // reboot at once, as the wizard does
  Blocks,  // the receiver's block list must hold every block sent
  Full,    // and the flash, read back, every byte sent where it was sent
};

struct CUpgradeState {
  CUpgradeState();
  ~CUpgradeState();
  CUpgradeState(const CUpgradeState&) = delete;
  CUpgradeState& operator=(const CUpgradeState&) = delete;

  int m_bWholeImage = 0;
  int m_nPercentShown = 0;
  std::uint32_t m_nBytesDone = 0;
  std::uint32_t m_nBytesTotal = 0;
  std::uint32_t m_nTransferTotal = 0;
  std::uint32_t m_nFlashSize = 0;
  int m_bSlaveDestroyed = 0;
  int m_nImageBlocks = 0;
  std::array<ImageBlock, kMaxImageBlocks> m_aImageBlocks{};
  // The file the table was loaded from by the last successful file choice; empty when none.
  std::string m_imagePath;
  std::unique_ptr<StbBlock[]> m_pStbBlocks;
  std::unique_ptr<PlanStep[]> m_pPlan;
  int m_nStbBlocks = 0;
  int m_nPlanSteps = 0;
  std::unique_ptr<CWorker> m_pWorker;  // the worker of the current or last run, upgrade or dump
  CSerialPort m_Port;

  CSourceSettings m_Page1;
  CProgressPageState m_Page2;

  // Not part of the receiver's protocol: how this program run waits and is cancelled, and where
  // the phases show what they do.
  RunControl m_Run;
  IWizardView* m_pView = nullptr;
  // Why the current or last run failed (phase, what was expected, what came).
  CRunFailure m_failure;
  // The burn event of this state's runs (auto-reset; set by the flash-writing page's activation).
  // One per state rather than per process, so that several stations can run side by side.
  CEvent m_burnEvent;
  VerifyMode m_verify = VerifyMode::None;
  // Times a run that the line failed before the burn is started again from the handshake (the
  // command line's --retries); 0 for the single attempt of the wizard's pages.
  int m_retries = 0;
  // Failed handshake attempts after which the connect phase gives up; 0 for none, as the
  // protocol's connect loop waits for a receiver to be switched on. A run started again sets it:
  // the receiver was there a moment ago.
  int m_handshakeLimit = 0;
  // The upgrade-type list as shown, with the image block each position names.
  std::vector<UpgradeTypeEntry> m_typeList;

  IWizardView& View() const { return *m_pView; }
  // Releases the receiver table and the plan (each if present).
  void ReleaseRunTables();
  // Ends a running worker and joins it: stop request, the burn event's wait released, port closed
  // so a read in progress wakes. Returns promptly, since every wait of a run ends on the stop
  // request. The view must outlive the worker: an owner whose view dies before the state calls
  // this first.
  void StopWorker();
};

}  // namespace stb
