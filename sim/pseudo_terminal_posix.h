// The pseudo-terminal the simulated receiver sits behind. The host opens the slave device like a
// serial port; the simulator reads and writes the master. The simulator keeps a slave descriptor
// of its own open for its whole life, so a host that closes and reopens the device never makes the
// master see a hang-up, and the line settings survive between hosts.
//
// The simulator is also the line's driver: the terminal layer passes its bytes to the host as they
// are (EXTPROC), and the simulator marks a byte that arrives with a parity error itself, as the
// host's input settings ask (see HostInput).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stb::sim {

// What the host's input settings make of a received byte, as a serial driver and the terminal
// layer would: parity checked (INPCK) and a damaged byte marked (PARMRK: 0xFF 0x00 byte, a good
// 0xFF doubled), dropped (IGNPAR) or read as 0; bytes cut to 7 bits (ISTRIP).
struct HostInput {
  bool checkParity = false;
  bool markDamaged = false;
  bool dropDamaged = false;
  bool strip = false;

  // Appends what the host reads for one byte that crossed the line (damaged: with a parity error).
  void Deliver(std::uint8_t byte, bool damaged, std::vector<std::uint8_t>& out) const;
};

class PseudoTerminal {
 public:
  // Throws std::system_error when the system has no pseudo-terminal to give.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int Master() const { return m_master; }  // non-blocking
  const std::string& DevicePath() const { return m_path; }
  // The input settings the host has given the device now.
  HostInput CurrentHostInput() const;

 private:
  int m_master = -1;
  int m_heldSlave = -1;
  std::string m_path;
};

}  // namespace stb::sim
