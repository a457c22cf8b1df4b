// The backend a port has unless it is given another: it picks, at each open, between a line inside
// the program (named "memory:...") and the operating system's device, and passes every operation
// on to the one it opened. Nothing above the seam can tell them apart.
#include <memory>

#include "serial/memory_line.h"
#include "serial/serial_backend.h"

namespace stb {

namespace {

class RoutingBackend final : public ISerialBackend {
 public:
  // CSerialPort opens and closes only while no other operation runs, so the choice made by Open
  // stays put for every operation until the next Open.
  OpenOutcome Open(const std::string& device, int baud) override {
    if (IsMemoryLineName(device)) {
      m_memory = MemoryLineBackend(device);
      if (!m_memory) return {OpenError::NoSuchDevice, {}};
      m_active = m_memory.get();
    } else {
      if (!m_system) m_system = MakeSystemSerialBackend();
      m_active = m_system.get();
    }
    return m_active->Open(device, baud);
  }
  void Close() override {
    if (m_active != nullptr) m_active->Close();
  }
  std::size_t Write(const std::uint8_t* data, std::size_t count,
                    SerialClock::time_point deadline) override {
    return m_active != nullptr ? m_active->Write(data, count, deadline) : 0;
  }
  std::ptrdiff_t ReadQueued(std::uint8_t* buffer, std::size_t max) override {
    return m_active != nullptr ? m_active->ReadQueued(buffer, max) : kReadFailed;
  }
  WaitOutcome WaitReadable(SerialClock::time_point deadline) override {
    return m_active != nullptr ? m_active->WaitReadable(deadline) : WaitOutcome::Failed;
  }
  std::ptrdiff_t QueuedBytes() override {
    return m_active != nullptr ? m_active->QueuedBytes() : -1;
  }
  void Interrupt() override {
    if (m_active != nullptr) m_active->Interrupt();
  }
  void ClearInterrupt() override {
    if (m_active != nullptr) m_active->ClearInterrupt();
  }

 private:
  std::unique_ptr<ISerialBackend> m_system;  // made at the first open of a system device
  std::unique_ptr<ISerialBackend> m_memory;  // the line of the last memory open
  ISerialBackend* m_active = nullptr;
};

}  // namespace

std::unique_ptr<ISerialBackend> MakeSerialBackend() { return std::make_unique<RoutingBackend>(); }

}  // namespace stb
