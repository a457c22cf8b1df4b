// A COM device inside the test program, behind the Win32 backend's table of calls
// (serial/com_device_win32.h), and the receiver's end of its line. It does what two real COM ports
// can not be made to do from a program: receive a byte with a parity or framing error (reported,
// as a driver reports it, by ClearCommError's flags), and go away while in use (a pulled USB
// adapter: the transfer in progress and every later call fail with the error a driver gives).
//
// Its transfers complete as a driver's do: at once when they can, else pending until the line
// moves, each with its record filled, its event signalled and its outcome told by
// GetOverlappedResult. Reads wait for all the bytes they ask for (the backend sets no driver
// time-outs); writes wait for room on the line, which holds 4 KiB towards the receiver.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/line_peer.h"

namespace stb::test {

struct FakeComDevice;

class FakeComPeer final : public LinePeer {
 public:
  // goneError: what the device's calls fail with once HangUp() has taken it away.
  explicit FakeComPeer(DWORD goneError = ERROR_DEVICE_REMOVED);
  ~FakeComPeer() override;
  FakeComPeer(const FakeComPeer&) = delete;
  FakeComPeer& operator=(const FakeComPeer&) = delete;

  std::string Device() const override;
  std::unique_ptr<ISerialBackend> MakeBackend() const override;
  std::string MissingDevice() const override;

  void Send(std::string_view bytes) override;
  // The byte arrives with a parity error (CE_RXPARITY).
  bool SendDamaged(char byte) override;
  std::string Take(std::size_t count, std::chrono::milliseconds timeout) override;
  void Answer(Responder responder) override;
  void Stop() override;
  bool HangUp() override;
  bool MarksDamagedBytes() const override { return false; }
  std::string Misuse() const override;

  // The byte arrives with the given reception errors (CE_ flags, as ClearCommError reports them).
  void SendWithErrors(char byte, DWORD errors);
  // Waits until a read (or a write) of the port is pending on the device; false after the time.
  bool ReadPending(std::chrono::milliseconds within) const;
  bool WritePending(std::chrono::milliseconds within) const;
  // The line settings the port last asked for.
  DCB Settings() const;

 private:
  std::shared_ptr<FakeComDevice> m_device;
  std::thread m_answering;
  std::atomic<bool> m_stop{false};
};

}  // namespace stb::test
