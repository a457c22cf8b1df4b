// The calls the Win32 backend makes on a COM device, as a table: Windows' own by default, another
// device's where a test needs one that can damage bytes, hang up or vanish, which a real port can
// not be made to do from a program. It plays the part the file descriptor plays on the POSIX side.
//
// Only calls on the device go through the table; events, waits and error texts stay Windows' own,
// so a device of a test completes its overlapped transfers as a driver does: it fills the record,
// signals its event, and reports the outcome through GetOverlappedResult and SetLastError.
#pragma once

#include <windows.h>

#include <memory>

#include "serial/serial_backend.h"

namespace stb {

struct ComDeviceCalls {
  HANDLE(WINAPI* createFile)
  (LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
   DWORD flags, HANDLE model);
  DWORD(WINAPI* getFileType)(HANDLE device);
  BOOL(WINAPI* getCommState)(HANDLE device, LPDCB settings);
  BOOL(WINAPI* setupComm)(HANDLE device, DWORD inQueue, DWORD outQueue);
  BOOL(WINAPI* setCommState)(HANDLE device, LPDCB settings);
  BOOL(WINAPI* setCommTimeouts)(HANDLE device, LPCOMMTIMEOUTS timeouts);
  BOOL(WINAPI* purgeComm)(HANDLE device, DWORD flags);
  BOOL(WINAPI* clearCommError)(HANDLE device, LPDWORD errors, LPCOMSTAT status);
  BOOL(WINAPI* readFile)
  (HANDLE device, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED record);
  BOOL(WINAPI* writeFile)
  (HANDLE device, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED record);
  BOOL(WINAPI* cancelIoEx)(HANDLE device, LPOVERLAPPED record);
  BOOL(WINAPI* getOverlappedResult)
  (HANDLE device, LPOVERLAPPED record, LPDWORD count, BOOL wait);
  BOOL(WINAPI* closeHandle)(HANDLE device);
};

// Windows' own calls.
const ComDeviceCalls& SystemComDeviceCalls();

// The Win32 backend over a table of calls, which must outlive it.
std::unique_ptr<ISerialBackend> MakeComBackend(const ComDeviceCalls& calls);

}  // namespace stb
