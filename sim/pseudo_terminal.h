// The pseudo-terminal the simulated receiver sits behind. The host opens the slave device like a
// serial port; the simulator reads and writes the master. The simulator keeps a slave descriptor
// of its own open for its whole life, so a host that closes and reopens the device never makes the
// master see a hang-up, and the line settings survive between hosts.
#pragma once

#include <string>

namespace stb::sim {

class PseudoTerminal {
 public:
  // Throws std::system_error when the system has no pseudo-terminal to give.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int Master() const { return m_master; }  // non-blocking
  const std::string& DevicePath() const { return m_path; }

 private:
  int m_master = -1;
  int m_heldSlave = -1;
  std::string m_path;
};

}  // namespace stb::sim
