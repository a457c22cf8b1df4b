#include "tests/serial/fake_com_device_win32.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "serial/com_device_win32.h"

namespace stb::test {

namespace {

constexpr std::size_t kLineCapacity = 4096;  // bytes towards the receiver before a write waits
constexpr ULONG_PTR kPending = STATUS_PENDING;

// A transfer the device has not finished: its record, and the caller's buffer.
struct Transfer {
  OVERLAPPED* record = nullptr;
  std::uint8_t* buffer = nullptr;      // reads
  const std::uint8_t* data = nullptr;  // writes
  DWORD count = 0;
  DWORD done = 0;
};

void Complete(Transfer& transfer, DWORD error) {
  transfer.record->InternalHigh = transfer.done;
  transfer.record->Internal = error;
  ::SetEvent(transfer.record->hEvent);
  transfer = Transfer{};
}

}  // namespace

struct FakeComDevice {
  int number = 0;  // COM<number>
  std::wstring path;
  DWORD goneError = ERROR_DEVICE_REMOVED;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool gone = false;
  std::deque<std::uint8_t> received;  // in the driver's receive queue
  DWORD errors = 0;                   // CE_ flags not yet taken by ClearCommError
  std::deque<std::uint8_t> line;      // on their way to the receiver
  Transfer reading;
  Transfer writing;
  DCB settings{};
  std::string misuse;

  // Requires the lock. Moves what can move: received bytes into a waiting read, bytes of a waiting
  // write onto the line; completes what is then whole.
  void Move() {
    if (reading.record != nullptr) {
      while (reading.done < reading.count && !received.empty()) {
        reading.buffer[reading.done++] = received.front();
        received.pop_front();
      }
      if (reading.done == reading.count) Complete(reading, ERROR_SUCCESS);
    }
    if (writing.record != nullptr) {
      while (writing.done < writing.count && line.size() < kLineCapacity)
        line.push_back(writing.data[writing.done++]);
      if (writing.done == writing.count) Complete(writing, ERROR_SUCCESS);
    }
    changed.notify_all();
  }

  void Receive(char byte, DWORD withErrors) {
    std::lock_guard lock(mutex);
    received.push_back(static_cast<std::uint8_t>(byte));
    errors |= withErrors;
    Move();
  }

  // Requires the lock. False, with the error the caller sees, when the call can not be served.
  bool Usable(const char* call) {
    if (!open) {
      misuse += std::string(call) + " on a closed device; ";
      ::SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (gone) {
      ::SetLastError(goneError);
      return false;
    }
    return true;
  }
};

namespace {

// The devices by path; a device's handle is its own address.
std::mutex g_devicesMutex;
std::map<std::wstring, std::shared_ptr<FakeComDevice>> g_devices;

std::shared_ptr<FakeComDevice> DeviceOf(HANDLE handle) {
  std::lock_guard lock(g_devicesMutex);
  for (const auto& [path, device] : g_devices)
    if (device.get() == handle) return device;
  return nullptr;
}

// Runs call on the device of a handle, under its lock; FALSE with ERROR_INVALID_HANDLE for a handle
// of no device.
template <typename Call>
BOOL OnDevice(HANDLE handle, const char* name, Call call) {
  const std::shared_ptr<FakeComDevice> device = DeviceOf(handle);
  if (device == nullptr) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(device->mutex);
  if (!device->Usable(name)) return FALSE;
  return call(*device);
}

HANDLE WINAPI CreateFake(LPCWSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  std::shared_ptr<FakeComDevice> device;
  {
    std::lock_guard lock(g_devicesMutex);
    const auto found = g_devices.find(path);
    if (found != g_devices.end()) device = found->second;
  }
  if (device == nullptr) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard lock(device->mutex);
  if (device->gone) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (device->open) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  device->open = true;
  return device.get();
}

DWORD WINAPI FileTypeOfFake(HANDLE handle) {
  return DeviceOf(handle) != nullptr ? FILE_TYPE_CHAR : FILE_TYPE_UNKNOWN;
}

BOOL WINAPI GetFakeState(HANDLE handle, LPDCB settings) {
  return OnDevice(handle, "GetCommState", [&](FakeComDevice& device) {
    *settings = device.settings;
    return TRUE;
  });
}

BOOL WINAPI SetupFake(HANDLE handle, DWORD, DWORD) {
  return OnDevice(handle, "SetupComm", [](FakeComDevice&) { return TRUE; });
}

BOOL WINAPI SetFakeState(HANDLE handle, LPDCB settings) {
  return OnDevice(handle, "SetCommState", [&](FakeComDevice& device) {
    device.settings = *settings;
    return TRUE;
  });
}

BOOL WINAPI SetFakeTimeouts(HANDLE handle, LPCOMMTIMEOUTS) {
  return OnDevice(handle, "SetCommTimeouts", [](FakeComDevice&) { return TRUE; });
}

BOOL WINAPI PurgeFake(HANDLE handle, DWORD flags) {
  return OnDevice(handle, "PurgeComm", [&](FakeComDevice& device) {
    if ((flags & PURGE_RXCLEAR) != 0) device.received.clear();
    if ((flags & PURGE_RXABORT) != 0 && device.reading.record != nullptr)
      Complete(device.reading, ERROR_OPERATION_ABORTED);
    if ((flags & PURGE_TXCLEAR) != 0) device.line.clear();
    if ((flags & PURGE_TXABORT) != 0 && device.writing.record != nullptr)
      Complete(device.writing, ERROR_OPERATION_ABORTED);
    device.changed.notify_all();
    return TRUE;
  });
}

BOOL WINAPI ClearFakeError(HANDLE handle, LPDWORD errors, LPCOMSTAT status) {
  return OnDevice(handle, "ClearCommError", [&](FakeComDevice& device) {
    if (errors != nullptr) *errors = device.errors;
    device.errors = 0;
    if (status != nullptr) {
      *status = COMSTAT{};
      status->cbInQue = static_cast<DWORD>(device.received.size());
      status->cbOutQue = static_cast<DWORD>(device.line.size());
    }
    return TRUE;
  });
}

// Starts a transfer: complete at once when it can, else pending (ERROR_IO_PENDING).
BOOL Start(FakeComDevice& device, Transfer& slot, const Transfer& transfer, const char* name) {
  if (slot.record != nullptr) {
    device.misuse += std::string(name) + " while another is pending; ";
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  slot = transfer;
  slot.record->Internal = kPending;
  slot.record->InternalHigh = 0;
  device.Move();
  if (slot.record == nullptr) return TRUE;  // completed
  ::SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

BOOL WINAPI ReadFake(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD, LPOVERLAPPED record) {
  return OnDevice(handle, "ReadFile", [&](FakeComDevice& device) {
    Transfer read;
    read.record = record;
    read.buffer = static_cast<std::uint8_t*>(buffer);
    read.count = count;
    return Start(device, device.reading, read, "ReadFile");
  });
}

BOOL WINAPI WriteFake(HANDLE handle, LPCVOID data, DWORD count, LPDWORD, LPOVERLAPPED record) {
  return OnDevice(handle, "WriteFile", [&](FakeComDevice& device) {
    Transfer write;
    write.record = record;
    write.data = static_cast<const std::uint8_t*>(data);
    write.count = count;
    return Start(device, device.writing, write, "WriteFile");
  });
}

BOOL WINAPI CancelFake(HANDLE handle, LPOVERLAPPED record) {
  const std::shared_ptr<FakeComDevice> device = DeviceOf(handle);
  if (device == nullptr) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(device->mutex);
  for (Transfer* transfer : {&device->reading, &device->writing}) {
    if (transfer->record == record && record != nullptr) {
      Complete(*transfer, ERROR_OPERATION_ABORTED);
      device->changed.notify_all();
      return TRUE;
    }
  }
  ::SetLastError(ERROR_NOT_FOUND);
  return FALSE;
}

// Works on a device that is gone too: the outcome of a transfer is the record's.
BOOL WINAPI FakeResult(HANDLE handle, LPOVERLAPPED record, LPDWORD count, BOOL wait) {
  const std::shared_ptr<FakeComDevice> device = DeviceOf(handle);
  if (device == nullptr) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::unique_lock lock(device->mutex);
  if (record->Internal == kPending) {
    if (!wait) {
      ::SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    device->changed.wait(lock, [&] { return record->Internal != kPending; });
  }
  *count = static_cast<DWORD>(record->InternalHigh);
  if (record->Internal != ERROR_SUCCESS) {
    ::SetLastError(static_cast<DWORD>(record->Internal));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CloseFake(HANDLE handle) {
  const std::shared_ptr<FakeComDevice> device = DeviceOf(handle);
  if (device == nullptr) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(device->mutex);
  if (!device->open) device->misuse += "CloseHandle on a closed device; ";
  if (device->reading.record != nullptr || device->writing.record != nullptr)
    device->misuse += "CloseHandle with a transfer pending; ";
  device->open = false;
  return TRUE;
}

const ComDeviceCalls& FakeCalls() {
  static const ComDeviceCalls calls{
      .createFile = &CreateFake,
      .getFileType = &FileTypeOfFake,
      .getCommState = &GetFakeState,
      .setupComm = &SetupFake,
      .setCommState = &SetFakeState,
      .setCommTimeouts = &SetFakeTimeouts,
      .purgeComm = &PurgeFake,
      .clearCommError = &ClearFakeError,
      .readFile = &ReadFake,
      .writeFile = &WriteFake,
      .cancelIoEx = &CancelFake,
      .getOverlappedResult = &FakeResult,
      .closeHandle = &CloseFake,
  };
  return calls;
}

// COM200 and up: above every port wine maps, and each device a name of its own.
std::atomic<int> g_nextNumber{200};

}  // namespace

FakeComPeer::FakeComPeer(DWORD goneError) : m_device(std::make_shared<FakeComDevice>()) {
  m_device->goneError = goneError;
  m_device->number = g_nextNumber++;
  m_device->path = L"\\\\.\\COM" + std::to_wstring(m_device->number);
  m_device->settings.DCBlength = sizeof(DCB);
  m_device->settings.BaudRate = 9600;
  m_device->settings.ByteSize = 8;
  std::lock_guard lock(g_devicesMutex);
  g_devices[m_device->path] = m_device;
}

FakeComPeer::~FakeComPeer() {
  Stop();
  std::lock_guard lock(g_devicesMutex);
  g_devices.erase(m_device->path);
}

std::string FakeComPeer::Device() const { return "COM" + std::to_string(m_device->number); }

std::unique_ptr<ISerialBackend> FakeComPeer::MakeBackend() const {
  return MakeComBackend(FakeCalls());
}

std::string FakeComPeer::MissingDevice() const { return "COM199"; }

void FakeComPeer::Send(std::string_view bytes) {
  for (const char byte : bytes) m_device->Receive(byte, 0);
}

bool FakeComPeer::SendDamaged(char byte) {
  SendWithErrors(byte, CE_RXPARITY);
  return true;
}

void FakeComPeer::SendWithErrors(char byte, DWORD errors) { m_device->Receive(byte, errors); }

std::string FakeComPeer::Take(std::size_t count, std::chrono::milliseconds timeout) {
  FakeComDevice& device = *m_device;
  std::string got;
  std::unique_lock lock(device.mutex);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    if (!device.changed.wait_until(lock, deadline, [&] { return !device.line.empty(); })) break;
    while (got.size() < count && !device.line.empty()) {
      got.push_back(static_cast<char>(device.line.front()));
      device.line.pop_front();
    }
    device.Move();  // room for a waiting write
  }
  return got;
}

void FakeComPeer::Answer(Responder responder) {
  Stop();
  m_stop = false;
  m_answering = std::thread([this, responder = std::move(responder)] {
    while (!m_stop) {
      const std::string byte = Take(1, std::chrono::milliseconds(10));  // then look at m_stop
      if (byte.empty()) continue;
      Send(responder(byte[0]));
    }
  });
}

void FakeComPeer::Stop() {
  if (!m_answering.joinable()) return;
  m_stop = true;
  m_answering.join();
}

bool FakeComPeer::HangUp() {
  std::lock_guard lock(m_device->mutex);
  m_device->gone = true;
  for (Transfer* transfer : {&m_device->reading, &m_device->writing})
    if (transfer->record != nullptr) Complete(*transfer, m_device->goneError);
  m_device->changed.notify_all();
  return true;
}

std::string FakeComPeer::Misuse() const {
  std::lock_guard lock(m_device->mutex);
  return m_device->misuse;
}

bool FakeComPeer::ReadPending(std::chrono::milliseconds within) const {
  std::unique_lock lock(m_device->mutex);
  return m_device->changed.wait_for(lock, within,
                                    [&] { return m_device->reading.record != nullptr; });
}

bool FakeComPeer::WritePending(std::chrono::milliseconds within) const {
  std::unique_lock lock(m_device->mutex);
  return m_device->changed.wait_for(lock, within,
                                    [&] { return m_device->writing.record != nullptr; });
}

DCB FakeComPeer::Settings() const {
  std::lock_guard lock(m_device->mutex);
  return m_device->settings;
}

}  // namespace stb::test
