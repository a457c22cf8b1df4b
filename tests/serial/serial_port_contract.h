// The contract of CSerialPort whatever its backend: reads that take what is queued or wait a
// bounded number of polls, writes, echoes, tracing, and the port used from two threads (close and
// reserve against an operation in progress). One suite, run once per backend.
//
// How a backend joins the suite: give it a LinePeer, the receiver's end of a line that its port can
// open (tests/serial/pty_peer.h for POSIX on a pseudo-terminal, tests/support/fake_serial_line.h in
// memory), and name it in one line at file scope of a test file built with that backend:
//
//   STB_SERIAL_PORT_CONTRACT(Win32, (LineUnderTest{"com", [] { return MakeComPairPeer(); }}))
//
// Every test of the suite then runs on it as <Backend>/<Suite>.<Test>/<line>. The suite's sources
// (serial_port_contract.cpp, serial_port_contract_test.cpp) include no OS header and bring the
// in-memory instance with them; the tests reach the line only through LinePeer. What only one
// platform can show (exclusive opens, permissions, the termios settings) is tested beside its
// backend, not here.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "tests/support/line_peer.h"

namespace stb::test {

constexpr int kContractBaud = 115200;

// A kind of line the suite runs on: its name ends each test's name.
struct LineUnderTest {
  std::string name;
  std::function<std::unique_ptr<LinePeer>()> make;
};

inline void PrintTo(const LineUnderTest& line, std::ostream* out) { *out << line.name; }

inline std::string LineName(const ::testing::TestParamInfo<LineUnderTest>& info) {
  return info.param.name;
}

// Every operation of a closed port fails without touching the buffer; closing again is harmless.
void ExpectClosedPortRefusesIo(CSerialPort& port);

class PortContract : public ::testing::TestWithParam<LineUnderTest> {
 protected:
  // A new line of the kind under test; it lives until the test ends, when it must have seen no
  // misuse of its backend.
  LinePeer& NewPeer();
  void TearDown() override;

 private:
  std::vector<std::unique_ptr<LinePeer>> m_peers;
};

// A port open on a line, polls of 1 us (the name is from when the suite ran on pseudo-terminals
// only).
class PortOnPty : public PortContract {
 protected:
  void SetUp() override;
  void TearDown() override;

  LinePeer& peer = NewPeer();
  CSerialPort port{peer.MakeBackend()};
};

class SerialPortOpen : public PortContract {};
class SerialPortReadExact : public PortContract {};
class SerialPortThreads : public PortContract {};

}  // namespace stb::test

#define STB_SERIAL_PORT_CONTRACT(Backend, line)                                              \
  namespace stb::test {                                                                      \
  INSTANTIATE_TEST_SUITE_P(Backend, PortOnPty, ::testing::Values(line), LineName);           \
  INSTANTIATE_TEST_SUITE_P(Backend, SerialPortOpen, ::testing::Values(line), LineName);      \
  INSTANTIATE_TEST_SUITE_P(Backend, SerialPortReadExact, ::testing::Values(line), LineName); \
  INSTANTIATE_TEST_SUITE_P(Backend, SerialPortThreads, ::testing::Values(line), LineName);   \
  }
