// The simulated receiver's end of a line inside the program. The line never refuses bytes for the
// port (a port reads them or, opening later, discards them), so nothing is ever held back.
#include <chrono>

#include "serial/memory_line.h"
#include "sim/sim_line_end.h"

namespace stb::sim {
namespace {

class MemoryLineEnd final : public ISimLineEnd {
 public:
  explicit MemoryLineEnd(const std::string& name) : m_line(name) {}

  const std::string& Device() const override { return m_line.Device(); }

  bool TakeFromHost(Bytes& into, std::string&) override {
    std::uint8_t buffer[4096];
    while (const std::size_t n = m_line.TakeFromPort(buffer, sizeof buffer))
      into.insert(into.end(), buffer, buffer + n);
    return true;
  }

  void ToHost(std::span<const LineByte> bytes) override {
    Bytes good;
    for (const LineByte& out : bytes) {
      if (!out.damaged) {
        good.push_back(out.byte);
        continue;
      }
      m_line.SendToPort(good.data(), good.size());
      good.clear();
      m_line.SendDamagedToPort(out.byte);
    }
    m_line.SendToPort(good.data(), good.size());
  }

  bool Flush(std::string&) override { return true; }
  bool Backlogged() const override { return false; }

  bool Wait(std::optional<Nanos> deadline, std::string&) override {
    using Clock = std::chrono::steady_clock;
    // Without a deadline the loop that called looks again after a while anyway.
    const Clock::time_point until = deadline
                                        ? Clock::time_point(std::chrono::nanoseconds(*deadline))
                                        : Clock::now() + std::chrono::hours(1);
    m_line.WaitForPort(until);
    return true;
  }

  void Wake() override { m_line.Wake(); }

 private:
  CMemoryLine m_line;
};

}  // namespace

std::unique_ptr<ISimLineEnd> MakeMemoryLineEnd(const std::string& name) {
  return std::make_unique<MemoryLineEnd>(name);
}

}  // namespace stb::sim
