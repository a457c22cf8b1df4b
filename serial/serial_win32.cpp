// The Win32 backend: a COM device opened for overlapped I/O. Every wait is one kernel wait on the
// completion event of the transfer and on the interrupt event, bounded by the deadline: a read or
// write still pending when the wait ends is cancelled and its completion awaited before the call
// returns, so nothing ever refers to a caller's buffer afterwards.
//
// Waiting for data is a pending one-byte read: the driver completes it when a byte arrives. The
// byte it takes is held back and handed out first by the next ReadQueued. (Waiting for the receive
// event with WaitCommEvent would do as well on Windows, but the pending read is what behaves the
// same on every driver and under wine.) Errors on reception (parity, framing, break, lost bytes)
// come as flags from ClearCommError and are reported as one kReadDamaged by the next ReadQueued.
//
// Every call on the device goes through a table (com_device_win32.h), so that tests can put a
// device behind it that fails the ways a real one does.
#include <windows.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "base/utf16_win32.h"
#include "serial/com_device_win32.h"
#include "serial/com_port_name.h"
#include "serial/serial_backend.h"

namespace stb {

namespace {

constexpr DWORD kQueueSize = 10000;  // receive and transmit queues asked of the driver

// A manual-reset event, not signalled, unnamed; null when Windows has none to give.
HANDLE NewEvent() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }

void CloseIfValid(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  handle = nullptr;
}

// Milliseconds from now to the deadline, rounded up so that a wait never ends before it.
DWORD MillisecondsUntil(SerialClock::time_point deadline) {
  const auto left = deadline - SerialClock::now();
  if (left <= SerialClock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // INFINITE is 0xFFFFFFFF: stay below it, a deadline always ends a wait.
  return static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1));
}

// Windows' own words for an error, as UTF-8 without the closing line end.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    message = Utf8FromWide(std::wstring_view(text, length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
      message.pop_back();
  }
  if (text != nullptr) ::LocalFree(text);
  return message.empty() ? "Windows error " + std::to_string(error)
                         : message + " (Windows error " + std::to_string(error) + ")";
}

// What CreateFileW opens: COM ports through the device namespace (which COM10 and above need),
// other names given whole ("\\.\CNCA0") or put into that namespace.
std::string DevicePathForOpen(const std::string& device) {
  if (const auto number = ComPortNumber(device)) return "\\\\.\\COM" + std::to_string(*number);
  if (device.rfind("\\\\", 0) == 0) return device;
  return device.empty() ? device : "\\\\.\\" + device;
}

OpenOutcome OpenFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
      return {OpenError::NoSuchDevice, {}};
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      // A COM port admits one opener, and Windows answers every later one with "access denied";
      // which program holds the port it does not say. Real refusals by permission are rare.
      return {OpenError::Busy,
              "close the program that uses it (a terminal program, another stbflash, a modem or "
              "synchronisation tool); if none does, Windows refuses this user access to the port"};
    default:
      return {OpenError::Other, SystemMessage(error)};
  }
}

// 8 data bits, even parity, 1 stop bit, binary; no flow control of any kind, DTR and RTS held low
// (as the POSIX backend holds them), no error-character replacement, NUL bytes kept, no abort on
// error. The XON and XOFF characters are unused without XON/XOFF flow control but must differ:
// drivers refuse a control block whose two are equal.
DCB LineSettings(int baud) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.fBinary = 1;
  dcb.fParity = 1;
  dcb.ByteSize = 8;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

class Win32SerialBackend final : public ISerialBackend {
 public:
  explicit Win32SerialBackend(const ComDeviceCalls& calls)
      : m_calls(calls), m_interrupt(NewEvent()) {}
  ~Win32SerialBackend() override {
    Close();
    CloseIfValid(m_interrupt);
  }
  Win32SerialBackend(const Win32SerialBackend&) = delete;
  Win32SerialBackend& operator=(const Win32SerialBackend&) = delete;

  OpenOutcome Open(const std::string& device, int baud) override {
    if (baud <= 0) return {OpenError::Other, "baud rate " + std::to_string(baud) + " is invalid"};
    const std::wstring path = WideFromUtf8(DevicePathForOpen(device));
    if (path.empty()) return {OpenError::NoSuchDevice, {}};

    // No sharing: the receiver's line belongs to one program.
    HANDLE port = m_calls.createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) return OpenFailure(::GetLastError());

    const OpenOutcome outcome = Configure(port, baud);
    HANDLE readDone = NewEvent();
    HANDLE writeDone = NewEvent();
    if (outcome.error != OpenError::None || readDone == nullptr || writeDone == nullptr ||
        m_interrupt == nullptr) {
      const DWORD error = ::GetLastError();
      CloseIfValid(readDone);
      CloseIfValid(writeDone);
      m_calls.closeHandle(port);
      return outcome.error != OpenError::None ? outcome
                                              : OpenOutcome{OpenError::Other, SystemMessage(error)};
    }
    m_port = port;
    m_readDone = readDone;
    m_writeDone = writeDone;
    m_heldByte.reset();
    m_damaged = false;
    ::ResetEvent(m_interrupt);
    return {};
  }

  void Close() override {
    // No transfer is pending here: each call completes or cancels its own before it returns.
    if (m_port != nullptr) m_calls.closeHandle(m_port);
    m_port = nullptr;
    CloseIfValid(m_readDone);
    CloseIfValid(m_writeDone);
    m_heldByte.reset();
  }

  std::size_t Write(const std::uint8_t* data, std::size_t count,
                    SerialClock::time_point deadline) override {
    std::size_t done = 0;
    while (done < count) {
      const DWORD chunk = static_cast<DWORD>(
          std::min<std::size_t>(count - done, std::numeric_limits<DWORD>::max()));
      OVERLAPPED& record = Fresh(m_writeRecord, m_writeDone);
      DWORD written = 0;
      const Completion completion =
          Await(record, m_calls.writeFile(m_port, data + done, chunk, nullptr, &record), deadline,
                written);
      done += written;
      if (completion != Completion::Done || written == 0) break;  // gave up, or the line did
    }
    return done;
  }

  std::ptrdiff_t ReadQueued(std::uint8_t* buffer, std::size_t max) override {
    if (max == 0) return 0;
    const std::ptrdiff_t queued = TakeStatus();
    if (queued < 0) return kReadFailed;
    if (TakeDamageReport()) return kReadDamaged;
    std::size_t got = 0;
    if (m_heldByte) {
      buffer[got++] = *m_heldByte;
      m_heldByte.reset();
    }
    const std::size_t wanted = std::min(max - got, static_cast<std::size_t>(queued));
    if (wanted > 0) {
      // The bytes are in the driver's queue already: the read completes at once.
      OVERLAPPED& record = Fresh(m_readRecord, m_readDone);
      DWORD read = 0;
      const Completion completion = Await(
          record,
          m_calls.readFile(m_port, buffer + got, static_cast<DWORD>(wanted), nullptr, &record),
          SerialClock::now() + std::chrono::seconds(1), read);
      got += read;
      if (completion == Completion::Failed && got == 0) return kReadFailed;
    }
    return static_cast<std::ptrdiff_t>(got);
  }

  WaitOutcome WaitReadable(SerialClock::time_point deadline) override {
    if (m_heldByte || m_damaged) return WaitOutcome::Readable;
    if (::WaitForSingleObject(m_interrupt, 0) == WAIT_OBJECT_0) return WaitOutcome::Interrupted;
    // A one-byte read that the driver completes when a byte comes; the byte is held for the next
    // ReadQueued.
    OVERLAPPED& record = Fresh(m_readRecord, m_readDone);
    std::uint8_t byte = 0;
    DWORD read = 0;
    const Completion completion =
        Await(record, m_calls.readFile(m_port, &byte, 1, nullptr, &record), deadline, read);
    if (read == 1) {
      m_heldByte = byte;
      return WaitOutcome::Readable;
    }
    switch (completion) {
      case Completion::Done:
        // Completed without a byte: the driver does not wait as asked. Stay bounded and do not
        // spin: a short pause, then the caller reads what is queued.
        if (::WaitForSingleObject(m_interrupt, std::min<DWORD>(1, MillisecondsUntil(deadline))) ==
            WAIT_OBJECT_0)
          return WaitOutcome::Interrupted;
        return WaitOutcome::TimedOut;
      case Completion::TimedOut:
        return WaitOutcome::TimedOut;
      case Completion::Interrupted:
        return WaitOutcome::Interrupted;
      case Completion::Failed:
        break;
    }
    return WaitOutcome::Failed;
  }

  std::ptrdiff_t QueuedBytes() override {
    const std::ptrdiff_t queued = TakeStatus();
    if (queued < 0) return -1;
    return queued + (m_heldByte ? 1 : 0);
  }

  void Interrupt() override {
    if (m_interrupt != nullptr) ::SetEvent(m_interrupt);
  }
  void ClearInterrupt() override {
    if (m_interrupt != nullptr) ::ResetEvent(m_interrupt);
  }

 private:
  enum class Completion { Done, TimedOut, Interrupted, Failed };

  // A completion record made ready for a new transfer, with its event.
  static OVERLAPPED& Fresh(OVERLAPPED& record, HANDLE done) {
    record = OVERLAPPED{};
    record.hEvent = done;
    ::ResetEvent(done);
    return record;
  }

  // Waits for a transfer just started on record (started: what ReadFile or WriteFile returned)
  // until the deadline or an interrupt. A transfer still pending then is cancelled, and its
  // completion awaited, so that count is what really moved. Never leaves a transfer running.
  Completion Await(OVERLAPPED& record, BOOL started, SerialClock::time_point deadline,
                   DWORD& count) {
    count = 0;
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return Completion::Failed;
    Completion waited = Completion::Done;
    if (!started) {
      const HANDLE events[2] = {record.hEvent, m_interrupt};
      switch (::WaitForMultipleObjects(2, events, FALSE, MillisecondsUntil(deadline))) {
        case WAIT_OBJECT_0:
          break;
        case WAIT_OBJECT_0 + 1:
          waited = Completion::Interrupted;
          break;
        case WAIT_TIMEOUT:
          waited = Completion::TimedOut;
          break;
        default:
          waited = Completion::Failed;
          break;
      }
      if (waited != Completion::Done) m_calls.cancelIoEx(m_port, &record);
    }
    // Done, or cancelled just now: the driver is finished with the buffer once this returns.
    if (!m_calls.getOverlappedResult(m_port, &record, &count, TRUE) && waited == Completion::Done) {
      // Aborted by nobody here: a driver aborts what is pending when its device goes away (a
      // pulled USB adapter). Only a stop asked for at the same moment makes it an interruption.
      const bool interrupted = ::GetLastError() == ERROR_OPERATION_ABORTED &&
                               ::WaitForSingleObject(m_interrupt, 0) == WAIT_OBJECT_0;
      return interrupted ? Completion::Interrupted : Completion::Failed;
    }
    return waited;
  }

  // Bytes in the driver's receive queue (not counting the held byte); -1 when the device failed.
  std::ptrdiff_t TakeStatus() {
    COMSTAT status{};
    DWORD errors = 0;
    if (!m_calls.clearCommError(m_port, &errors, &status)) return -1;
    NoteLineErrors(errors);
    return static_cast<std::ptrdiff_t>(status.cbInQue);
  }

  // --- Damaged bytes (parity, framing, break, lost) ----------------------------------------------
  // ClearCommError says that something went wrong on reception since its last call, not which
  // byte: the flags are kept until the next ReadQueued, which reports kReadDamaged before it reads
  // anything and then delivers the queued bytes as they stand (the driver puts no error character
  // in a damaged byte's place). Overrun and receive-queue overflow mean bytes were lost and count
  // the same.
  void NoteLineErrors(DWORD errors) {
    constexpr DWORD kDamage = CE_RXPARITY | CE_FRAME | CE_BREAK | CE_OVERRUN | CE_RXOVER;
    if ((errors & kDamage) != 0) m_damaged = true;
  }
  bool TakeDamageReport() { return std::exchange(m_damaged, false); }
  // ---------------------------------------------------------------------------------------------

  OpenOutcome Configure(HANDLE port, int baud) {
    DCB current{};
    current.DCBlength = sizeof current;
    if (m_calls.getFileType(port) != FILE_TYPE_CHAR || !m_calls.getCommState(port, &current))
      return {OpenError::NotASerialPort, {}};
    if (!m_calls.setupComm(port, kQueueSize, kQueueSize)) {
      // A request to the driver, which may keep its own sizes; only a broken port refuses it.
      const DWORD error = ::GetLastError();
      if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED)
        return {OpenError::Other, SystemMessage(error)};
    }
    DCB settings = LineSettings(baud);
    if (!m_calls.setCommState(port, &settings)) {
      const DWORD error = ::GetLastError();
      return {OpenError::Other, "the port does not accept the line settings at " +
                                    std::to_string(baud) + " baud: " + SystemMessage(error)};
    }
    // No driver time-outs: a read waits for the bytes it asks for, a write for the line to take
    // them. The deadlines of the calls above bound every wait, and only bytes already queued are
    // ever read without a deadline of the caller.
    COMMTIMEOUTS timeouts{};
    m_calls.setCommTimeouts(port, &timeouts);
    // Whatever came before this open is not the receiver's answer to anything of ours. Only what
    // was received goes: bytes still on their way to the receiver are not ours to drop.
    m_calls.purgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR);
    DWORD errors = 0;
    m_calls.clearCommError(port, &errors, nullptr);
    return {};
  }

  const ComDeviceCalls& m_calls;  // every call on the device goes through these
  HANDLE m_port = nullptr;
  HANDLE m_readDone = nullptr;
  HANDLE m_writeDone = nullptr;
  HANDLE m_interrupt = nullptr;  // lives as long as the backend: Interrupt() may come any time
  OVERLAPPED m_readRecord{};
  OVERLAPPED m_writeRecord{};
  std::optional<std::uint8_t> m_heldByte;  // taken by a wait, not yet handed out
  bool m_damaged = false;                  // a damage report waits for the next ReadQueued
};

}  // namespace

std::unique_ptr<ISerialBackend> MakeComBackend(const ComDeviceCalls& calls) {
  return std::make_unique<Win32SerialBackend>(calls);
}

std::unique_ptr<ISerialBackend> MakeSystemSerialBackend() {
  return MakeComBackend(SystemComDeviceCalls());
}

std::string DeviceForPortNumberOnThisPlatform(int port) {
  if (port < 1) return {};
  return (port > 9 ? "\\\\.\\COM" : "COM") + std::to_string(port);
}

}  // namespace stb
