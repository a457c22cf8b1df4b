// The termios settings of the line, apart from the POSIX backend so that they can be checked
// without a device (a pseudo-terminal keeps no parity setting to read back).
#pragma once

#include <termios.h>

namespace stb {

// Raw bytes both ways, 8 data bits, even parity, 1 stop bit, no flow control of any kind; the
// receiver is not a modem (CLOCAL); reads return at once (VMIN = VTIME = 0). Parity is generated
// on output but not checked on input (no INPCK): a byte that arrives with a parity or framing
// error is delivered like any other. Bits not named here are left as they were.
void MakeLineSettings(termios& tio, speed_t speed);

}  // namespace stb
