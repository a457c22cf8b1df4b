#include "sim/pseudo_terminal_posix.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace stb::sim {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Raw bytes both ways, as a serial port at 115200 8E1 without flow control: no echo by the
// terminal layer, no line editing, no translation of "\r", no XON/XOFF.
void MakeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    Fail("tcgetattr on the pseudo-terminal");
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD | PARENB;
  tio.c_cflag &= ~static_cast<tcflag_t>(PARODD | CSTOPB);
#ifdef EXTPROC
  tio.c_lflag |= EXTPROC;  // the simulator marks damaged bytes; the terminal layer passes them
#endif
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    Fail("tcsetattr on the pseudo-terminal");
  }
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  m_master = posix_openpt(O_RDWR | O_NOCTTY);
  if (m_master < 0) {
    Fail("posix_openpt");
  }
  try {
    if (fcntl(m_master, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0) {
      Fail("fcntl on the pseudo-terminal master");
    }
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
      Fail("grantpt/unlockpt");
    }
    {
      static std::mutex nameLock;  // ptsname returns a buffer shared by the whole process
      const std::lock_guard lock(nameLock);
      const char* name = ptsname(m_master);
      if (name == nullptr) {
        Fail("ptsname");
      }
      m_path = name;
    }
    m_heldSlave = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_heldSlave < 0) {
      Fail("open of the pseudo-terminal slave");
    }
    MakeRaw(m_heldSlave);
  } catch (...) {
    if (m_heldSlave >= 0) close(m_heldSlave);
    close(m_master);
    throw;
  }
}

void HostInput::Deliver(std::uint8_t byte, bool damaged, std::vector<std::uint8_t>& out) const {
  const std::uint8_t read = strip ? static_cast<std::uint8_t>(byte & 0x7F) : byte;
  if (damaged && checkParity) {
    if (dropDamaged) return;
    if (!markDamaged) {
      out.push_back(0);
      return;
    }
    out.insert(out.end(), {0xFF, 0x00, read});
    return;
  }
  if (markDamaged && read == 0xFF) out.push_back(0xFF);  // a good 0xFF is doubled
  out.push_back(read);
}

HostInput PseudoTerminal::CurrentHostInput() const {
  termios tio{};
  // The master reads the settings the slave's user (the host) gave the device.
  if (tcgetattr(m_master, &tio) != 0) return {};
  HostInput input;
  input.checkParity = (tio.c_iflag & INPCK) != 0;
  input.markDamaged = (tio.c_iflag & PARMRK) != 0;
  input.dropDamaged = (tio.c_iflag & IGNPAR) != 0;
  input.strip = (tio.c_iflag & ISTRIP) != 0;
  return input;
}

PseudoTerminal::~PseudoTerminal() {
  close(m_heldSlave);
  close(m_master);
}

}  // namespace stb::sim
