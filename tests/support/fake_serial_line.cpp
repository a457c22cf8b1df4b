#include "tests/support/fake_serial_line.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

namespace stb::test {

struct FakeLineState {
  std::string device;
  std::size_t capacity = 0;

  std::mutex mutex;
  // Any change a wait may be waiting for: bytes, room, an interrupt, the line gone, a stop.
  std::condition_variable changed;
  std::deque<std::uint8_t> toPort;
  // Bytes of toPort that arrive damaged, by their number on the line (bytes taken count too).
  std::set<std::uint64_t> damaged;
  std::uint64_t taken = 0;  // bytes taken from the front of toPort so far
  std::deque<std::uint8_t> toPeer;
  bool open = false;
  bool interrupted = false;
  bool gone = false;
  bool stopResponder = false;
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

// The port's side of the line.
class FakeBackend final : public ISerialBackend {
 public:
  explicit FakeBackend(std::shared_ptr<FakeLineState> line) : m_line(std::move(line)) {}
  ~FakeBackend() override { Close(); }

  OpenOutcome Open(const std::string& device, int baud) override {
    FakeLineState& line = *m_line;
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
    FakeLineState& line = *m_line;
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
    FakeLineState& line = *m_line;
    std::unique_lock lock(line.mutex);
    Operation op(*this, "Write");
    if (!op) return 0;
    std::size_t done = 0;
    while (done < count && !line.gone) {
      const std::size_t room = line.capacity - std::min(line.capacity, line.toPeer.size());
      if (room > 0) {
        const std::size_t n = std::min(room, count - done);
        line.toPeer.insert(line.toPeer.end(), data + done, data + done + n);
        done += n;
        line.changed.notify_all();
        continue;
      }
      // The line is full: wait for room, the deadline or an interrupt.
      const bool woke = line.changed.wait_until(lock, deadline, [&] {
        return line.interrupted || line.gone || !m_open || line.toPeer.size() < line.capacity;
      });
      if (!woke || line.interrupted || !m_open) break;
    }
    return done;
  }

  std::ptrdiff_t ReadQueued(std::uint8_t* buffer, std::size_t max) override {
    FakeLineState& line = *m_line;
    std::lock_guard lock(line.mutex);
    Operation op(*this, "ReadQueued");
    if (!op || line.gone) return -1;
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
    FakeLineState& line = *m_line;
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
    FakeLineState& line = *m_line;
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
    Operation(FakeBackend& backend, const char* name) : m_line(*backend.m_line) {
      m_valid = backend.m_open;
      if (!m_valid) m_line.Misused(std::string(name) + " on a closed device");
      ++m_line.operations;
    }
    ~Operation() { --m_line.operations; }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    explicit operator bool() const { return m_valid; }

   private:
    FakeLineState& m_line;
    bool m_valid = false;
  };

  void SetInterrupted(bool interrupted, const char* name) {
    FakeLineState& line = *m_line;
    std::lock_guard lock(line.mutex);
    if (!m_open) {
      line.Misused(std::string(name) + " on a closed device");
      return;
    }
    line.interrupted = interrupted;
    line.changed.notify_all();
  }

  std::shared_ptr<FakeLineState> m_line;
  bool m_open = false;  // guarded by the line's mutex
};

}  // namespace

FakeSerialLine::FakeSerialLine(std::size_t capacity) : m_state(std::make_shared<FakeLineState>()) {
  static std::atomic<int> serial{0};
  m_state->device = "fake-line-" + std::to_string(serial++);
  m_state->capacity = std::max<std::size_t>(capacity, 1);
}

FakeSerialLine::~FakeSerialLine() { Stop(); }

std::string FakeSerialLine::Device() const { return m_state->device; }

std::unique_ptr<ISerialBackend> FakeSerialLine::MakeBackend() const {
  return std::make_unique<FakeBackend>(m_state);
}

std::string FakeSerialLine::MissingDevice() const { return m_state->device + "-missing"; }

void FakeSerialLine::Send(std::string_view bytes) {
  std::lock_guard lock(m_state->mutex);
  if (m_state->gone) return;
  m_state->toPort.insert(m_state->toPort.end(), bytes.begin(), bytes.end());
  m_state->changed.notify_all();
}

bool FakeSerialLine::SendDamaged(char byte) {
  std::lock_guard lock(m_state->mutex);
  if (m_state->gone) return true;
  m_state->damaged.insert(m_state->taken + m_state->toPort.size());
  m_state->toPort.push_back(static_cast<std::uint8_t>(byte));
  m_state->changed.notify_all();
  return true;
}

std::string FakeSerialLine::Take(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string got;
  std::unique_lock lock(m_state->mutex);
  while (got.size() < count) {
    if (!m_state->changed.wait_until(lock, deadline, [&] { return !m_state->toPeer.empty(); }))
      break;
    const std::size_t n = std::min(count - got.size(), m_state->toPeer.size());
    got.append(m_state->toPeer.begin(), m_state->toPeer.begin() + static_cast<std::ptrdiff_t>(n));
    m_state->toPeer.erase(m_state->toPeer.begin(),
                          m_state->toPeer.begin() + static_cast<std::ptrdiff_t>(n));
    m_state->changed.notify_all();  // room for a waiting write
  }
  return got;
}

void FakeSerialLine::Answer(Responder responder) {
  Stop();
  {
    std::lock_guard lock(m_state->mutex);
    m_state->stopResponder = false;
  }
  m_responder = std::thread([this, responder = std::move(responder)] { Respond(responder); });
}

void FakeSerialLine::Stop() {
  if (!m_responder.joinable()) return;
  {
    std::lock_guard lock(m_state->mutex);
    m_state->stopResponder = true;
    m_state->changed.notify_all();
  }
  m_responder.join();
}

void FakeSerialLine::Respond(const Responder& responder) {
  std::unique_lock lock(m_state->mutex);
  for (;;) {
    m_state->changed.wait(lock, [&] { return m_state->stopResponder || !m_state->toPeer.empty(); });
    if (m_state->stopResponder) return;
    const char received = static_cast<char>(m_state->toPeer.front());
    m_state->toPeer.pop_front();
    m_state->changed.notify_all();
    lock.unlock();
    const std::string reply = responder(received);  // may sleep: not under the line's lock
    lock.lock();
    if (!m_state->gone) m_state->toPort.insert(m_state->toPort.end(), reply.begin(), reply.end());
    m_state->changed.notify_all();
  }
}

bool FakeSerialLine::HangUp() {
  std::lock_guard lock(m_state->mutex);
  m_state->gone = true;
  m_state->ClearToPort();
  m_state->changed.notify_all();
  return true;
}

std::string FakeSerialLine::Misuse() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->misuse;
}

}  // namespace stb::test
