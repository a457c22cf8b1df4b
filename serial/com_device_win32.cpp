#include "serial/com_device_win32.h"

namespace stb {

const ComDeviceCalls& SystemComDeviceCalls() {
  static const ComDeviceCalls calls{
      .createFile = &::CreateFileW,
      .getFileType = &::GetFileType,
      .getCommState = &::GetCommState,
      .setupComm = &::SetupComm,
      .setCommState = &::SetCommState,
      .setCommTimeouts = &::SetCommTimeouts,
      .purgeComm = &::PurgeComm,
      .clearCommError = &::ClearCommError,
      .readFile = &::ReadFile,
      .writeFile = &::WriteFile,
      .cancelIoEx = &::CancelIoEx,
      .getOverlappedResult = &::GetOverlappedResult,
      .closeHandle = &::CloseHandle,
  };
  return calls;
}

}  // namespace stb
