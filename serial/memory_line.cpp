#include "serial/memory_line.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace stb {

struct MemoryLineState {
  std::string device;
  std::size_t capacity = 0;

  std::mutex mutex;
  // Any change a wait may be waiting for: bytes, room, an interrupt, a wake, the line gone.
  std::condition_variable changed;
  std::deque<std::uint8_t> toPort;
  // Bytes of toPort that arrive damaged, by their number on the line (bytes taken count too).
  std::set<std::uint64_t> damaged;
  std::uint64_t taken = 0;  // bytes taken from the front of toPort so far
  std::deque<std::uint8_t> toDevice;
  bool open = false;
  bool interrupted = false;
  bool gone = false;
  bool woken = false;
  int operations = 0;  // port operations in progress
  std::string misuse;

  void ClearToPort() {
    toPort.clear();
    damaged.clear();
    taken = 0;
  }

  void Misused(const std::string& what) {
    if (!misuse.empty()) misuse += "; ";
    misuse += what;
  }
};

namespace {

// The lines that exist, by device name. A line leaves the map when it is destroyed.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<MemoryLineState>, std::less<>> lines;
};

Registry& Lines() {
  static Registry registry;
  return registry;
}

// The port's side of the line.
class MemoryBackend final : public ISerialBackend {
 public:
  explicit MemoryBackend(std::shared_ptr<MemoryLineState> line) : m_line(std::move(line)) {}
  ~MemoryBackend() override { Close(); }

  OpenOutcome Open(const std::string& device, int baud) override {
    MemoryLineState& line = *m_line;
    std::lock_guard lock(line.mutex);
    if (m_open) line.Misused("Open of a device already open");
    if (line.operations > 0) line.Misused("Open while an operation runs");
    if (device != line.device) return {OpenError::NoSuchDevice, {}};
    if (baud <= 0)
      return {OpenError::Other, "baud rate " + std::to_string(baud) + " is not supported"};
    if (line.open) return {OpenError::Busy, {}};
    if (line.gone) return {OpenError::NoSuchDevice, {}};
    line.open = true;
    line.interrupted = false;
    // What came to the port before is dropped; what an earlier session sent is the peer's.
    line.ClearToPort();
    m_open = true;
    line.changed.notify_all();
    return {};
  }

  void Close() override {
    MemoryLineState& line = *m_line;
    std::lock_guard lock(line.mutex);
    if (!m_open) return;
    if (line.operations > 0) line.Misused("Close while an operation runs");
    m_open = false;
    line.open = false;
    line.interrupted = false;
    line.changed.notify_all();  // a wait that should not be running ends rather than hangs
  }

  std::size_t Write(const std::uint8_t* data, std::size_t count,
                    SerialClock::time_point deadline) override {
    MemoryLineState& line = *m_line;
    std::unique_lock lock(line.mutex);
    Operation op(*this, "Write");
    if (!op) return 0;
    std::size_t done = 0;
    while (done < count && !line.gone) {
      const std::size_t room = line.capacity - std::min(line.capacity, line.toDevice.size());
      if (room > 0) {
        const std::size_t n = std::min(room, count - done);
        line.toDevice.insert(line.toDevice.end(), data + done, data + done + n);
        done += n;
        line.changed.notify_all();
        continue;
      }
      // The line is full: wait for room, the deadline or an interrupt.
      const bool woke = line.changed.wait_until(lock, deadline, [&] {
        return line.interrupted || line.gone || !m_open || line.toDevice.size() < line.capacity;
      });
      if (!woke || line.interrupted || !m_open) break;
    }
    return done;
  }

  std::ptrdiff_t ReadQueued(std::uint8_t* buffer, std::size_t max) override {
    MemoryLineState& line = *m_line;
    std::lock_guard lock(line.mutex);
    Operation op(*this, "ReadQueued");
    if (!op || line.gone) return kReadFailed;
    std::size_t n = std::min(max, line.toPort.size());
    // A damaged byte takes the place of its report: the good bytes before it come first.
    const auto next = line.damaged.lower_bound(line.taken);
    if (next != line.damaged.end() && *next < line.taken + n) {
      if (*next == line.taken) {
        line.damaged.erase(next);
        line.toPort.pop_front();
        ++line.taken;
        return kReadDamaged;
      }
      n = static_cast<std::size_t>(*next - line.taken);
    }
    std::copy_n(line.toPort.begin(), n, buffer);
    line.toPort.erase(line.toPort.begin(), line.toPort.begin() + static_cast<std::ptrdiff_t>(n));
    line.taken += n;
    return static_cast<std::ptrdiff_t>(n);
  }

  WaitOutcome WaitReadable(SerialClock::time_point deadline) override {
    MemoryLineState& line = *m_line;
    std::unique_lock lock(line.mutex);
    Operation op(*this, "WaitReadable");
    if (!op) return WaitOutcome::Failed;
    line.changed.wait_until(lock, deadline, [&] {
      return line.interrupted || line.gone || !m_open || !line.toPort.empty();
    });
    if (line.interrupted) return WaitOutcome::Interrupted;
    if (line.gone || !m_open) return WaitOutcome::Failed;  // closed under the wait: a misuse
    if (!line.toPort.empty()) return WaitOutcome::Readable;
    return WaitOutcome::TimedOut;
  }

  std::ptrdiff_t QueuedBytes() override {
    MemoryLineState& line = *m_line;
    std::lock_guard lock(line.mutex);
    Operation op(*this, "QueuedBytes");
    if (!op || line.gone) return -1;
    return static_cast<std::ptrdiff_t>(line.toPort.size());
  }

  void Interrupt() override { SetInterrupted(true, "Interrupt"); }
  void ClearInterrupt() override { SetInterrupted(false, "ClearInterrupt"); }

 private:
  // One operation of the port, counted while it runs (the caller holds the line's lock, which a
  // wait releases: the count is what a Close from another thread would find).
  class Operation {
   public:
    Operation(MemoryBackend& backend, const char* name) : m_line(*backend.m_line) {
      m_valid = backend.m_open;
      if (!m_valid) m_line.Misused(std::string(name) + " on a closed device");
      ++m_line.operations;
    }
    ~Operation() { --m_line.operations; }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    explicit operator bool() const { return m_valid; }

   private:
    MemoryLineState& m_line;
    bool m_valid = false;
  };

  void SetInterrupted(bool interrupted, const char* name) {
    MemoryLineState& line = *m_line;
    std::lock_guard lock(line.mutex);
    if (!m_open) {
      line.Misused(std::string(name) + " on a closed device");
      return;
    }
    line.interrupted = interrupted;
    line.changed.notify_all();
  }

  std::shared_ptr<MemoryLineState> m_line;
  bool m_open = false;  // guarded by the line's mutex
};

}  // namespace

bool IsMemoryLineName(std::string_view device) {
  return device.substr(0, kMemoryLinePrefix.size()) == kMemoryLinePrefix;
}

std::unique_ptr<ISerialBackend> MemoryLineBackend(const std::string& device) {
  Registry& registry = Lines();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.lines.find(device);
  if (it == registry.lines.end()) return nullptr;
  std::shared_ptr<MemoryLineState> line = it->second.lock();
  return line ? std::make_unique<MemoryBackend>(std::move(line)) : nullptr;
}

CMemoryLine::CMemoryLine(const std::string& name, std::size_t capacity)
    : m_state(std::make_shared<MemoryLineState>()) {
  m_state->device = std::string(kMemoryLinePrefix) + name;
  m_state->capacity = std::max<std::size_t>(capacity, 1);
  Registry& registry = Lines();
  std::lock_guard lock(registry.mutex);
  if (!registry.lines.emplace(m_state->device, m_state).second)
    throw std::invalid_argument("a line named " + m_state->device + " exists already");
}

CMemoryLine::~CMemoryLine() {
  {
    Registry& registry = Lines();
    std::lock_guard lock(registry.mutex);
    registry.lines.erase(m_state->device);
  }
  HangUp();
}

const std::string& CMemoryLine::Device() const { return m_state->device; }

std::unique_ptr<ISerialBackend> CMemoryLine::MakeBackend() const {
  return std::make_unique<MemoryBackend>(m_state);
}

std::size_t CMemoryLine::TakeFromPort(std::uint8_t* out, std::size_t max) {
  MemoryLineState& line = *m_state;
  std::lock_guard lock(line.mutex);
  const std::size_t n = std::min(max, line.toDevice.size());
  std::copy_n(line.toDevice.begin(), n, out);
  line.toDevice.erase(line.toDevice.begin(),
                      line.toDevice.begin() + static_cast<std::ptrdiff_t>(n));
  if (n > 0) line.changed.notify_all();  // room for a waiting write
  return n;
}

void CMemoryLine::WaitForPort(std::chrono::steady_clock::time_point deadline) {
  MemoryLineState& line = *m_state;
  std::unique_lock lock(line.mutex);
  line.changed.wait_until(lock, deadline,
                          [&] { return line.woken || line.gone || !line.toDevice.empty(); });
  line.woken = false;
}

void CMemoryLine::Wake() {
  MemoryLineState& line = *m_state;
  std::lock_guard lock(line.mutex);
  line.woken = true;
  line.changed.notify_all();
}

void CMemoryLine::SendToPort(const std::uint8_t* data, std::size_t count) {
  MemoryLineState& line = *m_state;
  std::lock_guard lock(line.mutex);
  if (line.gone || count == 0) return;
  line.toPort.insert(line.toPort.end(), data, data + count);
  line.changed.notify_all();
}

void CMemoryLine::SendDamagedToPort(std::uint8_t byte) {
  MemoryLineState& line = *m_state;
  std::lock_guard lock(line.mutex);
  if (line.gone) return;
  line.damaged.insert(line.taken + line.toPort.size());
  line.toPort.push_back(byte);
  line.changed.notify_all();
}

void CMemoryLine::HangUp() {
  MemoryLineState& line = *m_state;
  std::lock_guard lock(line.mutex);
  line.gone = true;
  line.ClearToPort();
  line.changed.notify_all();
}

std::string CMemoryLine::Misuse() const {
  MemoryLineState& line = *m_state;
  std::lock_guard lock(line.mutex);
  return line.misuse;
}

}  // namespace stb
