#include "sim/sim_receiver.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "base/file.h"
#include "sim/flash_layout.h"

namespace stb::sim {
namespace {

constexpr std::uint32_t kMaxFlashSize = 8u << 20;  // the burn reports KiB in four digits
constexpr std::uint32_t kMaxDumpBlockLength = 64u << 10;
constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

}  // namespace

void ValidateConfig(const SimConfig& config) {
  const std::uint32_t size = FlashSizeOf(config);
  if (size == 0 || size % 1024 != 0 || size > kMaxFlashSize) {
    throw std::invalid_argument("the flash size must be a whole number of KiB, at most 8 MiB");
  }
  if (config.flash.size() > size) {
    throw std::invalid_argument("the flash content (" + std::to_string(config.flash.size()) +
                                " bytes) is larger than the flash (" + std::to_string(size) +
                                " bytes)");
  }
  const NoiseSettings& noise = config.faults.noise;
  if (!(noise.flipRate >= 0 && noise.flipRate <= 1 && noise.dropRate >= 0 && noise.dropRate <= 1)) {
    throw std::invalid_argument("noise rates lie between 0 and 1");
  }
  if (const auto& flip = config.faults.burnBitFlip;
      flip && (flip->offset >= size || flip->bit > 7)) {
    throw std::invalid_argument("the flipped bit lies outside the flash (offset below " +
                                std::to_string(size) + ", bit 0 to 7)");
  }
  if (config.faults.dumpBadLength && config.faults.dumpBadLength->length > kMaxDumpBlockLength) {
    throw std::invalid_argument("a dump block length above 64 KiB is not simulated");
  }
}

namespace {

SimConfig Validated(SimConfig config) {
  ValidateConfig(config);
  return config;
}

Bytes FullFlash(const SimConfig& config) {
  Bytes flash = config.flash;
  flash.resize(FlashSizeOf(config), 0xFF);  // what was never written reads as erased
  return flash;
}

}  // namespace

std::uint32_t FlashSizeOf(const SimConfig& config) {
  if (config.flashSize != 0) {
    return config.flashSize;
  }
  return FlashSizeForType(config.flashType).value_or(0x80000u);
}

SimReceiver::SimReceiver(SimConfig config, const std::string& lineName)
    : SimReceiver(std::move(config), MakeMemoryLineEnd(lineName)) {}

SimReceiver::SimReceiver(SimConfig config, std::unique_ptr<ISimLineEnd> line)
    : m_config(Validated(std::move(config))),
      m_line(std::move(line)),
      m_log(std::make_unique<WireLog>(m_config.keepWireInMemory, m_config.wireLogPath)),
      m_noise(m_config.faults.noise, m_config.seed),
      m_flip(m_config.faults.flip),
      m_monitor(m_config, FullFlash(m_config),
                [this](std::string text) { m_log->Event(m_eventTime, std::move(text)); }) {
  m_config.flash = Bytes();  // the monitor holds the live flash
  m_thread = std::thread(&SimReceiver::Serve, this);
}

SimReceiver::~SimReceiver() { Stop(); }

void SimReceiver::Stop() {
  if (!m_thread.joinable()) {
    return;
  }
  m_stop.store(true);
  m_line->Wake();
  m_thread.join();
  m_log->Flush();
}

std::string SimReceiver::Failure() const {
  const std::lock_guard lock(m_mutex);
  return m_failure;
}

Bytes SimReceiver::Flash() const {
  const std::lock_guard lock(m_mutex);
  return m_monitor.Flash();
}

SimCounters SimReceiver::Counters() const {
  const std::lock_guard lock(m_mutex);
  return m_monitor.Counters();
}

bool SimReceiver::FlashChangedSinceSave() const {
  const std::lock_guard lock(m_mutex);
  return m_monitor.FlashGeneration() != m_savedGeneration;
}

bool SimReceiver::SaveFlash() {
  const std::lock_guard lock(m_mutex);
  return SaveFlashLocked();
}

bool SimReceiver::SaveFlashLocked() {
  if (m_config.flashPath.empty()) {
    return false;
  }
  const Bytes& flash = m_monitor.Flash();
  CFile file;
  const bool saved = file.OpenReplace(m_config.flashPath) &&
                     file.Write(flash.data(), flash.size()) == flash.size() && file.Commit();
  if (saved) {
    m_savedGeneration = m_monitor.FlashGeneration();
  }
  return saved;
}

void SimReceiver::Fail(std::string why) {
  m_log->Event(MonotonicNow(), "line failure: " + why);
  const std::lock_guard lock(m_mutex);
  m_failure = std::move(why);
}

void SimReceiver::Serve() {
  while (!m_stop.load()) {
    const Nanos now = MonotonicNow();
    if (!ReadLine(now)) {
      break;
    }
    ProcessDue(now);
    StallTick(MonotonicNow());
    if (!WriteDue(MonotonicNow()) || !Wait()) {
      break;
    }
  }
  m_log->Flush();
}

// Takes in everything the host has written so far. In paced mode each byte is due one wire time
// after the one before it (or after its arrival, when the line was idle).
bool SimReceiver::ReadLine(Nanos now) {
  Bytes received;
  std::string failure;
  if (!m_line->TakeFromHost(received, failure)) {
    Fail(failure);
    return false;
  }
  std::string noise;
  bool shows = false;  // the receiver takes a byte with a parity error like any other
  for (const std::uint8_t in : received) {
    const std::optional<std::uint8_t> byte = m_noise.Pass(Direction::FromHost, in, &noise, &shows);
    if (!noise.empty()) {
      m_log->Event(now, noise);
    }
    if (!byte) {
      continue;
    }
    const Nanos due = m_config.paced ? std::max(now, m_lastInDue) + kByteTime : now;
    m_lastInDue = due;
    m_inbound.push_back({due, *byte});
  }
  return true;
}

// Hands the monitor every received byte whose time has come and queues its answers, each leaving
// one wire time after the previous answer byte (paced) or at once.
void SimReceiver::ProcessDue(Nanos now) {
  const std::lock_guard lock(m_mutex);
  Bytes answer;
  std::string event;
  while (!m_inbound.empty() && m_inbound.front().due <= now) {
    Pending in = m_inbound.front();
    m_inbound.pop_front();
    m_eventTime = in.due;
    if (m_flip.PassToReceiver(in.byte, &event)) {
      m_log->Event(in.due, event);
      if (m_flip.Dropping()) continue;
    }
    if (in.due < m_restartedAt) {
      continue;  // restarting: the byte meets no boot monitor
    }
    m_log->Received(in.due, in.byte);
    answer.clear();
    const unsigned commandsBefore = m_monitor.LastCommand().number;
    const unsigned rebootsBefore = m_monitor.Counters().reboots;
    m_monitor.Receive(in.byte, answer);
    if (m_monitor.Counters().reboots != rebootsBefore && m_config.style.restartMs > 0) {
      m_restartedAt = in.due + Nanos{m_config.style.restartMs} * 1'000'000;
      m_log->Event(in.due, "restarting for " + std::to_string(m_config.style.restartMs) + " ms");
    }
    if (m_monitor.LastCommand().number != commandsBefore)
      m_flip.CommandExecuted(m_monitor.LastCommand().word, m_monitor.LastCommand().answerStart);
    const std::vector<BootMonitor::Pause>& pauses = m_monitor.Pauses();
    auto pause = pauses.begin();
    Nanos paused = 0;  // kept for the next byte that goes out, should noise drop this one
    for (std::size_t i = 0; i < answer.size(); ++i) {
      std::uint8_t byte = answer[i];
      for (; pause != pauses.end() && pause->at == i; ++pause) {
        paused += Nanos{pause->ms} * 1'000'000;
      }
      bool damaged = m_config.faults.oddParity;
      bool shows = false;
      if (m_flip.PassToHost(byte, i, &shows, &event)) {
        m_log->Event(in.due, event);
        if (m_flip.Dropping()) continue;
        damaged = damaged || shows;
      }
      const std::optional<std::uint8_t> out = m_noise.Pass(Direction::ToHost, byte, &event, &shows);
      if (!event.empty()) {
        m_log->Event(in.due, event);
      }
      if (!out) {
        continue;
      }
      // A byte leaves after the one before it (and after the receiver's pause before it).
      const Nanos due = std::max(in.due, m_lastOutDue) + (m_config.paced ? kByteTime : 0) + paused;
      paused = 0;
      m_lastOutDue = due;
      m_outbound.push_back({due, *out, damaged || shows});
    }
    m_flip.AnswerDone();
  }
  // Saved after each burn that changed it; a failed save is reported once and tried again by the
  // next burn or SaveFlash().
  const unsigned generation = m_monitor.FlashGeneration();
  if (!m_config.flashPath.empty() && generation != m_savedGeneration &&
      generation != m_saveTriedGeneration) {
    m_saveTriedGeneration = generation;
    if (!SaveFlashLocked()) {
      m_log->Event(now, "flash not saved to " + m_config.flashPath);
    }
  }
}

// A stalled burn sends its repeated record on a clock of its own, not in answer to anything.
void SimReceiver::StallTick(Nanos now) {
  const std::lock_guard lock(m_mutex);
  if (!m_monitor.BurnStalled()) {
    m_nextStall = 0;
    return;
  }
  const Nanos every = Nanos{m_config.faults.burnStall->everyMs} * 1'000'000;
  if (m_nextStall == 0) {
    m_nextStall = now + every;
    return;
  }
  if (now < m_nextStall) {
    return;
  }
  m_nextStall = now + every;
  Bytes record;
  m_eventTime = now;
  m_monitor.StalledRecord(record);
  std::string event;
  bool shows = false;
  for (const std::uint8_t byte : record) {
    const std::optional<std::uint8_t> out = m_noise.Pass(Direction::ToHost, byte, &event, &shows);
    if (!event.empty()) {
      m_log->Event(now, event);
    }
    if (!out) {
      continue;
    }
    const Nanos due = m_config.paced ? std::max(now, m_lastOutDue) + kByteTime : now;
    m_lastOutDue = due;
    m_outbound.push_back({due, *out, m_config.faults.oddParity || shows});
  }
}

// Bytes whose time has come go to the line. What the line could not pass on yet goes first next
// time, before anything newer.
bool SimReceiver::WriteDue(Nanos now) {
  if (!m_line->Backlogged() && !m_outbound.empty() && m_outbound.front().due <= now) {
    std::vector<LineByte> due;
    while (due.size() < 4096 && !m_outbound.empty() && m_outbound.front().due <= now) {
      const Pending out = m_outbound.front();
      m_outbound.pop_front();
      m_log->Sent(now, out.byte);
      due.push_back({out.byte, out.damaged});
    }
    m_line->ToHost(due);
  }
  std::string failure;
  if (!m_line->Flush(failure)) {
    Fail(failure);
    return false;
  }
  return true;
}

// Sleeps until there is something to do: the next byte's wire time (paced), room to write when the
// host has stopped reading, new bytes from the host, or Stop().
bool SimReceiver::Wait() {
  const bool blocked = m_line->Backlogged();
  Nanos next = m_inbound.empty() ? kNever : m_inbound.front().due;
  if (!m_outbound.empty() && !blocked) {
    next = std::min(next, m_outbound.front().due);
  }
  if (next != kNever && next <= MonotonicNow()) {
    return true;
  }
  if (next != kNever && !blocked) {
    SleepUntil(next);  // at most about one wire time away
    return true;
  }
  // A stalled burn's next record is further away: wait for it on the line, awake to the host.
  if (m_nextStall != 0) {
    next = std::min(next, m_nextStall);
  }
  std::string failure;
  if (!m_line->Wait(next == kNever ? std::nullopt : std::optional<Nanos>(next), failure)) {
    Fail(failure);
    m_stop.store(true);
    return false;
  }
  return true;
}

}  // namespace stb::sim
