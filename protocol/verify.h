// The read-back after a burn (the command line's --verify): after the receiver has reported 'F' and
// before "reboot", does its flash hold what the upgrade sent, where it was sent? "version" is
// asked again and the receiver's list compared with every block sent (id, length and CRC word as
// the image has them); with VerifyMode::Full, or when the list does not agree, the flash is read
// back with the dump exchange and every byte sent compared where it lies
// (protocol/sent_layout.h). The bytes decide: a list that disagrees while they agree is a note
// (a warning), never a failure. A read-back that can not be done, or a byte that differs, is shown
// ("Verification failed: ...", naming the block and the flash offset) and the phase fails, so the
// worker leaves the receiver in its boot monitor rather than rebooting it.
#pragma once

namespace stb {

struct CUpgradeState;

// 1 when nothing was asked or the receiver holds what was sent; 0 otherwise (own messages). Needs
// the run's plan, which it reads before "version" replaces the receiver table.
int VerifyPhase(CUpgradeState& sheet);

}  // namespace stb
