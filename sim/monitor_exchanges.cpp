// The data exchanges of the boot monitor: frames after "transfer"/"transferraw", the burn and its
// status records, and the block-by-block "dump".
#include <algorithm>

#include "base/big_endian.h"
#include "base/texts.h"
#include "image/crc32.h"
#include "sim/boot_monitor.h"
#include "sim/flash_layout.h"
#include "sim/monitor_replies.h"

namespace stb::sim {
namespace {

constexpr std::uint32_t kBurnStep = 64 * 1024;  // one progress record per this many bytes

}  // namespace

void BootMonitor::StartTransfer(std::uint32_t total, bool raw, Bytes& out) {
  if (!Staging().Fits(total)) {
    Event("transfer refused: does not fit");
    out.push_back(wire::kNak);
    return;
  }
  out.push_back(wire::kAck);
  m_transfer = Transfer{};
  m_transfer.total = total;
  m_transfer.raw = raw;
  if (total == 0) {
    FinishTransfer();
    return;
  }
  m_mode = Mode::Frames;
}

// A frame is min(1024, bytes left) data bytes and their big-endian CRC-32. 'O' takes it, 'E' asks
// for it again; a frame fault may answer otherwise.
void BootMonitor::FrameByte(std::uint8_t byte, Bytes& out) {
  Transfer& t = m_transfer;
  t.frame.push_back(byte);
  const std::uint32_t dataBytes = std::min<std::uint32_t>(wire::kMaxFrame, t.total - t.received);
  if (t.frame.size() < dataBytes + 4) {
    return;
  }
  const std::string number = "frame " + std::to_string(m_frameNumber);
  const bool crcOk = LoadBe32(t.frame.data() + dataBytes) ==
                     Crc32Of(t.frame.data(), static_cast<std::int32_t>(dataBytes));
  std::uint8_t answer = crcOk ? static_cast<std::uint8_t>(wire::kAck) : wire::kNak;
  if (const std::optional<std::uint8_t> fault = FaultAnswer(t)) {
    answer = *fault;
    Event(number + " fault " + std::string(1, static_cast<char>(*fault)));
  } else if (!crcOk) {
    Event(number + " bad crc");
  }
  ++t.attempts;
  if (answer == wire::kAck) {
    Staging().Write(t.received, t.frame.data(), dataBytes);
    t.received += dataBytes;
    t.attempts = 0;
    ++m_frameNumber;
    ++m_counters.framesAccepted;
    Event(number + " ok");
  } else {
    ++m_counters.framesRejected;
  }
  t.frame.clear();
  out.push_back(answer);
  if (t.received == t.total) {
    FinishTransfer();
  }
}

// The answer a frame fault forces on this send of the current frame, if any.
std::optional<std::uint8_t> BootMonitor::FaultAnswer(const Transfer& transfer) const {
  for (const FrameFault& fault : m_config.faults.frameFaults) {
    if (fault.frame != m_frameNumber) {
      continue;
    }
    switch (fault.kind) {
      case FrameFaultKind::NakOnce:
        if (transfer.attempts < 1) return wire::kNak;
        break;
      case FrameFaultKind::NakTwice:
        if (transfer.attempts < 2) return wire::kNak;
        break;
      case FrameFaultKind::Stray:
        if (transfer.attempts < 1) return fault.strayByte;
        break;
    }
  }
  return std::nullopt;
}

// After a block the cursor moves on by the block's own `next` (bytes 8..11 of what came), so the
// following block lands where the image format puts it; raw data and a last block move by their
// size.
void BootMonitor::FinishTransfer() {
  std::uint64_t advance = m_transfer.total;
  if (!m_transfer.raw && m_transfer.total >= 12) {
    const std::uint32_t next = LoadBe32(m_staging.Content().data() + m_staging.Cursor() + 8);
    if (next != 0) {
      advance = next;
    }
  }
  m_staging.Advance(advance);
  Event("transfer done " + std::to_string(m_transfer.total));
  m_transfer = Transfer{};
  m_mode = Mode::Command;
}

// The whole staging copy is written, so regions nobody sent keep their old content.
void BootMonitor::Burn(Bytes& out) {
  const Bytes& staged = Staging().Content();
  out.push_back(wire::kAck);
  const std::uint32_t size = static_cast<std::uint32_t>(m_flash.size());
  const std::optional<BurnError>& error = m_config.faults.burnError;
  const std::uint32_t stopAt = error ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                           std::uint64_t{error->afterKiB} * 1024, size))
                                     : size;
  std::uint32_t done = 0;
  while (done < stopAt) {
    const std::uint32_t next = std::min(done + kBurnStep, stopAt);
    std::copy(staged.begin() + done, staged.begin() + next, m_flash.begin() + done);
    done = next;
    BurnRecord(BurnProgressRecord(done / 1024, m_config.style.burnCount), out);
  }
  if (done > 0) {
    ++m_flashGeneration;
  }
  FlipBurntBitOnce(done);
  if (error) {
    BurnRecord(BurnErrorRecord(error->address), out);
    Event("burn error " + error->address);
    return;
  }
  BurnRecord(Bytes{static_cast<std::uint8_t>(wire::kBurnFinished)}, out);
  ++m_counters.burns;
  Event("burn done");
}

// A status record as this receiver sends it: after its pause, with what it puts around records.
void BootMonitor::BurnRecord(const Bytes& record, Bytes& out) {
  const ReceiverStyle& style = m_config.style;
  if (style.burnPauseMs > 0) {
    m_pauses.push_back({out.size(), style.burnPauseMs});
  }
  out.insert(out.end(), style.burnBefore.begin(), style.burnBefore.end());
  out.insert(out.end(), record.begin(), record.end());
  out.insert(out.end(), style.burnAfter.begin(), style.burnAfter.end());
}

// The weak cell of a --burn-flip fault, on the first burn that reaches its byte.
void BootMonitor::FlipBurntBitOnce(std::uint32_t burnt) {
  const std::optional<BurnBitFlip>& flip = m_config.faults.burnBitFlip;
  if (!flip || m_burnFlipDone || flip->offset >= burnt) {
    return;
  }
  m_flash[flip->offset] ^= static_cast<std::uint8_t>(1u << flip->bit);
  m_burnFlipDone = true;
  Event("burn flipped bit " + std::to_string(flip->bit) + " at " + std::to_string(flip->offset));
}

void BootMonitor::StartDump(Bytes& out) {
  const std::uint32_t total =
      m_config.faults.dumpTotal.value_or(static_cast<std::uint32_t>(m_flash.size()));
  AppendBe32(out, total);
  Event("dump total " + std::to_string(total));
  if (total == 0) {
    return;
  }
  m_dump = std::make_unique<DumpSession>(total, m_config.faults, m_config.style, m_rng);
  m_mode = Mode::DumpRequest;
}

// Between blocks the monitor waits for 'H'; anything else ends the dump and is read as the start
// of a command (a host that has all it needs simply moves on).
void BootMonitor::DumpRequestByte(std::uint8_t byte, Bytes& out) {
  if (byte != wire::kBlockRequest) {
    Event("dump left");
    m_dump.reset();
    m_mode = Mode::Command;
    CommandByte(byte, out);
    return;
  }
  const Bytes block = m_dump->NextBlock(m_flash);
  if (m_config.style.dumpHeaderPauseMs > 0) {
    m_pauses.push_back({out.size() + DumpSession::kHeaderBytes, m_config.style.dumpHeaderPauseMs});
  }
  out.insert(out.end(), block.begin(), block.end());
  std::string event = "dump block " + std::to_string(m_dump->CurrentBlock());
  if (m_dump->LastFault() != nullptr) {
    event += std::string(" fault ") + m_dump->LastFault();
  }
  Event(std::move(event));
  m_ackBytes = 0;
  m_mode = Mode::DumpAck;
}

void BootMonitor::DumpAckByte(std::uint8_t byte, Bytes& /*out*/) {
  m_ack[m_ackBytes++] = byte;
  if (m_ackBytes < m_ack.size()) {
    return;
  }
  m_ackBytes = 0;
  const std::uint32_t address = LoadBe32(m_ack.data() + 1);
  switch (m_dump->TakeAck(m_ack)) {
    case DumpSession::Ack::Accepted:
      Event("dump ack O " + std::to_string(address));
      break;
    case DumpSession::Ack::Rejected:
      Event("dump ack E " + std::to_string(address));
      break;
    case DumpSession::Ack::Malformed:
      Event("dump ack malformed");
      break;
  }
  if (m_dump->Finished()) {
    Event("dump done");
    m_dump.reset();
    m_mode = Mode::Command;
    return;
  }
  m_mode = Mode::DumpRequest;
}

}  // namespace stb::sim
