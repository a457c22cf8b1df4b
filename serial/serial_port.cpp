// CSerialPort: the rules of the port (results, poll budgets, echoes, tracing) and who may use it
// when (close and reserve against operations of other threads), over the platform backend.
#include "serial/serial_port.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <thread>

#include "serial/open_failure.h"
#include "serial/read_failure.h"
#include "serial/receive_buffer.h"
#include "serial/serial_backend.h"

namespace stb {

namespace {

// No sane wait of the protocol is longer; keeps tries x poll length far from overflow.
constexpr std::chrono::nanoseconds kLongestWait = std::chrono::hours(24);
// The line gets 50 ms per byte to take what is written.
constexpr std::chrono::milliseconds kWritePerByte{50};

std::chrono::nanoseconds Budget(long long polls, std::chrono::nanoseconds poll) {
  if (polls <= 0) return std::chrono::nanoseconds::zero();
  if (poll.count() > kLongestWait.count() / polls) return kLongestWait;
  return poll * polls;
}

struct Gathered {
  int got = 0;
  ReadEnd end = ReadEnd::Complete;
};

}  // namespace

struct CSerialPort::Impl {
  class Operation;

  explicit Impl(std::unique_ptr<ISerialBackend> b)
      : backend(b ? std::move(b) : MakeSerialBackend()) {}

  std::unique_ptr<ISerialBackend> backend;

  std::mutex mutex;
  std::condition_variable idle;  // an operation has ended, or a close has finished
  bool open = false;
  bool closing = false;
  bool reserved = false;
  std::thread::id owner;  // the reserving thread
  int inFlight = 0;       // operations admitted and not yet returned
  OpenError lastError = OpenError::None;
  std::string lastErrorText;
  std::shared_ptr<const WireTraceSink> trace;

  std::atomic<std::int64_t> pollNs{std::chrono::nanoseconds(std::chrono::microseconds(10)).count()};
  // Since the last open: bytes received intact, and damaged bytes reported by the backend.
  std::atomic<std::uint64_t> goodBytes{0};
  std::atomic<std::uint64_t> damagedBytes{0};
  std::mutex failureMutex;
  std::string lastFailure;
  // Wire time of one character at the open rate (start, 8 data, parity, stop: 11 bits).
  std::atomic<std::int64_t> byteNs{0};
  // Woken when a close or a reservation begins, so that a read waiting for the rest of its bytes
  // gives way at once.
  std::condition_variable giveWay;

  // Received bytes not yet handed to a read; traced and counted when they come from the device.
  CReceiveBuffer received;

  CReceiveBuffer::Taken TakeReceived(Operation& op, std::uint8_t* out, std::size_t max);
  bool LetTheRestArrive(int missing, SerialClock::time_point deadline);
  Gathered Gather(Operation& op, std::uint8_t* bytes, int count, std::chrono::nanoseconds budget,
                  bool budgetPerByte);
};

// One public operation. It is admitted only while the port is open, not closing and not reserved
// by another thread; while admitted it counts as in flight, so Close and Reserve wait for it.
class CSerialPort::Impl::Operation {
 public:
  explicit Operation(Impl& impl) : m_impl(impl) {
    std::lock_guard lock(impl.mutex);
    m_admitted =
        impl.open && !impl.closing && (!impl.reserved || impl.owner == std::this_thread::get_id());
    if (m_admitted) {
      ++impl.inFlight;
      m_trace = impl.trace;
    }
  }
  ~Operation() {
    if (!m_admitted) return;
    // Notified under the lock: once Close sees no operation left, the port (and this condition
    // variable) may be destroyed at once.
    std::lock_guard lock(m_impl.mutex);
    --m_impl.inFlight;
    m_impl.idle.notify_all();
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  explicit operator bool() const { return m_admitted; }
  ISerialBackend& Backend() { return *m_impl.backend; }

  void Trace(WireDirection direction, const std::uint8_t* data, std::size_t count) const {
    if (count > 0 && m_trace && *m_trace) (*m_trace)(direction, data, count);
  }

 private:
  Impl& m_impl;
  bool m_admitted = false;
  std::shared_ptr<const WireTraceSink> m_trace;
};

CReceiveBuffer::Taken CSerialPort::Impl::TakeReceived(Operation& op, std::uint8_t* out,
                                                      std::size_t max) {
  return received.Take(out, max, op.Backend(), [&](const std::uint8_t* bytes, std::size_t n) {
    op.Trace(WireDirection::FromReceiver, bytes, n);
    goodBytes.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
  });
}

// `missing` bytes are still to come and what was queued has just been read: they follow at the
// line's pace, one character time apart, so rather than waking for each of them (thousands of
// wake-ups a second during a dump), wait until the last could have arrived: a 1 KiB dump block
// then costs a few wake-ups. The wait is at most 100 ms (about what a 1 KiB block takes at
// 115200 baud; at lower rates it ends sooner than the block), never passes the deadline, and gives
// way at once to a Close or Reserve from another thread (false then); bytes that come later than
// the line's pace are simply waited for again.
bool CSerialPort::Impl::LetTheRestArrive(int missing, SerialClock::time_point deadline) {
  constexpr std::chrono::nanoseconds kLongestCoalescing = std::chrono::milliseconds(100);
  const std::chrono::nanoseconds byteTime(byteNs.load(std::memory_order_relaxed));
  if (byteTime.count() <= 0) return true;
  const auto pause = std::min<std::chrono::nanoseconds>(byteTime * missing, kLongestCoalescing);
  const auto until = std::min(deadline, SerialClock::now() + pause);
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(mutex);
  return !giveWay.wait_until(lock, until, [&] { return closing || (reserved && owner != self); });
}

// Gathers up to count bytes. With budgetPerByte the deadline starts again whenever bytes arrive;
// otherwise it bounds the whole read. A damaged byte ends the read: the bytes before it are kept,
// the damaged one is gone.
Gathered CSerialPort::Impl::Gather(Operation& op, std::uint8_t* bytes, int count,
                                   std::chrono::nanoseconds budget, bool budgetPerByte) {
  auto deadline = SerialClock::now() + budget;
  Gathered result;
  int& got = result.got;
  for (;;) {
    // Never take more than is still missing: the rest stays for the next reader.
    const CReceiveBuffer::Taken taken =
        TakeReceived(op, bytes + got, static_cast<std::size_t>(count - got));
    const std::ptrdiff_t n = taken.count;
    if (n == kReadDamaged) {
      damagedBytes.fetch_add(1, std::memory_order_relaxed);
      result.end = ReadEnd::Damaged;
      return result;
    }
    if (n < 0) {
      result.end = ReadEnd::Failed;
      return result;
    }
    if (n > 0) {
      got += static_cast<int>(n);
      if (budgetPerByte) deadline = SerialClock::now() + budget;
    }
    if (got == count) return result;
    if (n > 0 && !taken.fromDevice) continue;  // the buffer ran out: the device may hold more
    result.end = ReadEnd::TimedOut;
    if (SerialClock::now() >= deadline) return result;
    if (n > 0) {
      if (!LetTheRestArrive(count - got, deadline)) {
        result.end = ReadEnd::Interrupted;
        return result;
      }
      continue;
    }
    const WaitOutcome wait = op.Backend().WaitReadable(deadline);
    if (wait == WaitOutcome::Interrupted || wait == WaitOutcome::Failed) {
      result.end = wait == WaitOutcome::Interrupted ? ReadEnd::Interrupted : ReadEnd::Failed;
      return result;
    }
    // Readable or timed out: read once more; the deadline test above ends a timed-out wait.
  }
}

CSerialPort::CSerialPort(std::unique_ptr<ISerialBackend> backend)
    : m_impl(std::make_unique<Impl>(std::move(backend))) {}

CSerialPort::~CSerialPort() { Close(); }

int CSerialPort::Open(int port, int baud) { return Open(DeviceForPortNumber(port), baud); }

int CSerialPort::Open(const std::string& device, int baud) {
  Impl& impl = *m_impl;
  std::unique_lock lock(impl.mutex);
  impl.idle.wait(lock, [&] { return !impl.closing; });
  if (impl.open) return 1;  // an open port keeps its device and settings

  OpenOutcome outcome;
  if (device.empty())
    outcome.error = OpenError::NoSuchDevice;
  else
    outcome = impl.backend->Open(device, baud);
  impl.lastError = outcome.error;
  impl.lastErrorText = DescribeOpenFailure(device, outcome);
  if (outcome.error != OpenError::None) return 0;
  impl.open = true;
  impl.reserved = false;
  impl.goodBytes.store(0, std::memory_order_relaxed);
  impl.damagedBytes.store(0, std::memory_order_relaxed);
  {
    std::lock_guard failureLock(impl.failureMutex);
    impl.lastFailure.clear();
  }
  impl.received.Clear();
  impl.byteNs.store(baud > 0 ? 11'000'000'000LL / baud : 0, std::memory_order_relaxed);
  return 1;
}

int CSerialPort::Close() {
  Impl& impl = *m_impl;
  std::unique_lock lock(impl.mutex);
  if (!impl.open) return 1;
  if (impl.closing) {  // another thread is closing it: done when that close is
    impl.idle.wait(lock, [&] { return !impl.closing; });
    return 1;
  }
  impl.closing = true;
  impl.backend->Interrupt();
  impl.giveWay.notify_all();
  // The descriptor is released only once no operation uses it any more.
  impl.idle.wait(lock, [&] { return impl.inFlight == 0; });
  impl.backend->Close();
  impl.received.Clear();  // nothing received in this session reaches the next
  impl.open = false;
  impl.closing = false;
  impl.reserved = false;
  lock.unlock();
  impl.idle.notify_all();
  return 1;
}

void CSerialPort::Reserve() {
  Impl& impl = *m_impl;
  std::unique_lock lock(impl.mutex);
  if (!impl.open || impl.closing) return;
  impl.reserved = true;
  impl.owner = std::this_thread::get_id();
  impl.backend->Interrupt();
  impl.giveWay.notify_all();
  impl.idle.wait(lock, [&] { return impl.inFlight == 0; });
  // Nobody else is admitted any more: the reserving thread's own waits must work again.
  if (impl.open && !impl.closing) impl.backend->ClearInterrupt();
}

void CSerialPort::NoteFailure(std::string what) {
  std::lock_guard lock(m_impl->failureMutex);
  m_impl->lastFailure = std::move(what);
}

int CSerialPort::WriteBytes(const void* data, int count) {
  if (data == nullptr || count <= 0) return 0;
  Impl::Operation op(*m_impl);
  if (!op) {
    NoteFailure("the port is closed");
    return 0;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const auto budget = kWritePerByte * count;
  const std::size_t written =
      op.Backend().Write(bytes, static_cast<std::size_t>(count), SerialClock::now() + budget);
  op.Trace(WireDirection::ToReceiver, bytes, written);
  if (written == static_cast<std::size_t>(count)) return count;
  NoteFailure("the line took " + std::to_string(written) + " of " + std::to_string(count) +
              " bytes within " + SecondsText(budget));
  return 0;
}

int CSerialPort::ReadAvailable(void* buffer, int max) {
  if (buffer == nullptr || max <= 0) return 0;
  Impl::Operation op(*m_impl);
  if (!op) return 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (;;) {
    // What the buffer holds was queued first; once it is empty, what the device has queued.
    const CReceiveBuffer::Taken taken =
        m_impl->TakeReceived(op, bytes, static_cast<std::size_t>(max));
    // What is queued is being discarded (the drains): a damaged byte is counted and skipped.
    if (taken.count == kReadDamaged) {
      m_impl->damagedBytes.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    return taken.count > 0 ? static_cast<int>(taken.count) : 0;
  }
}

int CSerialPort::ReadExact(void* buffer, int count, int tries) {
  if (count < 0) return 0;
  if (tries <= 0) return count == 0 ? 1 : 0;  // no poll at all
  if (count == 0) return 1;
  if (buffer == nullptr) return 0;
  Impl::Operation op(*m_impl);
  if (!op) {
    NoteFailure("the port is closed");
    return 0;
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const auto budget = Budget(tries, PollLength());
  const Gathered read = m_impl->Gather(op, bytes, count, budget, false);
  if (read.got == count) return 1;
  NoteFailure(DescribeRead(read.end, bytes, read.got, count, budget, false));
  return 0;
}

int CSerialPort::ReadEach(void* buffer, int count, int triesPerByte) {
  if (count <= 0 || triesPerByte <= 0 || buffer == nullptr) return 0;
  Impl::Operation op(*m_impl);
  if (!op) {
    NoteFailure("the port is closed");
    return 0;
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const auto budget = Budget(triesPerByte, PollLength());
  const Gathered read = m_impl->Gather(op, bytes, count, budget, true);
  if (read.got < count) NoteFailure(DescribeRead(read.end, bytes, read.got, count, budget, true));
  return read.got;
}

int CSerialPort::SendEchoed(const char* text, int length, int tries) {
  Impl::Operation op(*m_impl);
  if (!op) {
    NoteFailure("the port is closed");
    return 0;
  }
  if (length <= 0) return 1;
  if (text == nullptr) return 0;
  const auto budget = Budget(tries, PollLength());
  for (int i = 0; i < length; ++i) {
    // One character, then its echo, before the next: the receiver echoes each as it comes.
    if (WriteBytes(&text[i], 1) != 1) return 0;
    const auto sent = static_cast<std::uint8_t>(text[i]);
    std::uint8_t echo = 0;
    const Gathered read = m_impl->Gather(op, &echo, 1, budget, false);
    if (read.got != 1) {
      NoteFailure("the echo of " + CharacterText(sent) + ": " +
                  DescribeRead(read.end, &echo, read.got, 1, budget, false));
      return 0;
    }
    if (echo != sent) {
      NoteFailure("the echo of " + CharacterText(sent) + " came back as " + CharacterText(echo));
      return 0;
    }
  }
  return 1;
}

int CSerialPort::QueuedBytes() {
  Impl::Operation op(*m_impl);
  if (!op) return 0;
  // What the buffer holds was queued too.
  const std::ptrdiff_t queued = std::max<std::ptrdiff_t>(op.Backend().QueuedBytes(), 0) +
                                static_cast<std::ptrdiff_t>(m_impl->received.Size());
  return static_cast<int>(std::min<std::ptrdiff_t>(queued, std::numeric_limits<int>::max()));
}

bool CSerialPort::IsOpen() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->open && !m_impl->closing;
}

OpenError CSerialPort::LastOpenError() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->lastError;
}

LineCounts CSerialPort::Counts() const {
  return {m_impl->goodBytes.load(std::memory_order_relaxed),
          m_impl->damagedBytes.load(std::memory_order_relaxed)};
}

std::string CSerialPort::LastFailure() const {
  std::lock_guard lock(m_impl->failureMutex);
  return m_impl->lastFailure;
}

std::string CSerialPort::LastOpenErrorText() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->lastErrorText;
}

void CSerialPort::SetPollLength(std::chrono::nanoseconds poll) {
  m_impl->pollNs.store(std::max<std::int64_t>(poll.count(), 1), std::memory_order_relaxed);
}

std::chrono::nanoseconds CSerialPort::PollLength() const {
  return std::chrono::nanoseconds(m_impl->pollNs.load(std::memory_order_relaxed));
}

void CSerialPort::SetWireTrace(WireTraceSink sink) {
  auto shared = sink ? std::make_shared<const WireTraceSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(m_impl->mutex);
  m_impl->trace = std::move(shared);
}

std::string CSerialPort::DeviceForPortNumber(int port) {
  return DeviceForPortNumberOnThisPlatform(port);
}

}  // namespace stb
