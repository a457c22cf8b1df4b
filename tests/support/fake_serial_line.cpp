#include "tests/support/fake_serial_line.h"

#include <algorithm>
#include <atomic>

namespace stb::test {

namespace {

std::string NextName() {
  static std::atomic<int> serial{0};
  return "fake-line-" + std::to_string(serial++);
}

}  // namespace

FakeSerialLine::FakeSerialLine(std::size_t capacity) : m_line(NextName(), capacity) {}

FakeSerialLine::~FakeSerialLine() { Stop(); }

std::string FakeSerialLine::Device() const { return m_line.Device(); }

// The backend every port has by default: it finds the line by its name, as a program's port does.
std::unique_ptr<ISerialBackend> FakeSerialLine::MakeBackend() const { return MakeSerialBackend(); }

std::string FakeSerialLine::MissingDevice() const { return m_line.Device() + "-missing"; }

void FakeSerialLine::Send(std::string_view bytes) {
  m_line.SendToPort(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool FakeSerialLine::SendDamaged(char byte) {
  m_line.SendDamagedToPort(static_cast<std::uint8_t>(byte));
  return true;
}

std::string FakeSerialLine::Take(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string got;
  while (got.size() < count) {
    std::uint8_t buffer[256];
    const std::size_t n = m_line.TakeFromPort(buffer, std::min(sizeof buffer, count - got.size()));
    got.append(reinterpret_cast<const char*>(buffer), n);
    if (n > 0) continue;
    if (std::chrono::steady_clock::now() >= deadline) break;
    m_line.WaitForPort(deadline);
  }
  return got;
}

void FakeSerialLine::Answer(Responder responder) {
  Stop();
  m_stopResponder = false;
  m_responder = std::thread([this, responder = std::move(responder)] { Respond(responder); });
}

void FakeSerialLine::Stop() {
  if (!m_responder.joinable()) return;
  m_stopResponder = true;
  m_line.Wake();
  m_responder.join();
}

void FakeSerialLine::Respond(const Responder& responder) {
  while (!m_stopResponder) {
    std::uint8_t received = 0;
    if (m_line.TakeFromPort(&received, 1) == 0) {
      m_line.WaitForPort(std::chrono::steady_clock::now() + std::chrono::hours(1));
      continue;
    }
    const std::string reply = responder(static_cast<char>(received));  // may sleep
    Send(reply);
  }
}

bool FakeSerialLine::HangUp() {
  m_line.HangUp();
  return true;
}

std::string FakeSerialLine::Misuse() const { return m_line.Misuse(); }

}  // namespace stb::test
