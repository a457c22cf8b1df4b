// The termios settings of the line, apart from the POSIX backend so that they can be checked
// without a device (a pseudo-terminal keeps no parity setting to read back).
#pragma once

#include <termios.h>

#include <string>

namespace stb {

// Raw bytes both ways, 8 data bits, even parity, 1 stop bit, no flow control of any kind; the
// receiver is not a modem (CLOCAL); reads return at once (VMIN = VTIME = 0). Received parity is
// checked (INPCK) and a damaged byte is marked in the input (PARMRK: 0xFF 0x00 and the byte; a
// break as 0xFF 0x00 0x00; a good 0xFF doubled), never dropped, stripped or passed on as good. Bits
// not named here are left as they were.
void MakeLineSettings(termios& tio, speed_t speed);

// What is wrong with the settings the device kept (actual) against those asked for (wanted), in
// words for the user; empty when the line can be used. Even parity and its checking are required
// except on a pseudo-terminal, which carries no parity bit and drops PARENB.
std::string LineSettingsProblem(const termios& wanted, const termios& actual, bool pseudoTerminal);

}  // namespace stb
