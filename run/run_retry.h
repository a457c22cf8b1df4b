// Starting a run again after the line failed it. Frames carry no sequence number: after a lost
// 'O' the receiver already holds the frame, and sending it again would store it twice, a corrupt
// image burnt with success. So nothing is ever sent again inside an exchange; what is repeated is
// the whole part of a run before "burn", from the handshake, which writes nothing to the flash.
// Only the line's failures are worth it (an echo, an answer or a block missing or damaged); what
// the user, the image, the receiver or the port decided stays decided, and from "burn" on the
// flash is changing: such runs end as they failed.
#pragma once

#include "run/run_phase.h"

namespace stb {

struct CUpgradeState;

// Asks of a run started again after a failure: the receiver was there a moment ago, so its
// handshake gives up after this many attempts instead of waiting for it to be switched on.
inline constexpr int kRetryHandshakes = 10;
// "version" only reads: a reply that the line lost or damaged is asked for again, up to three
// times, before the information phase fails.
inline constexpr int kVersionAsks = 4;

// The line failed the run in phase, before the burn, and nobody stopped it: no stop asked for,
// the port still open (a Cancel closes it first).
bool LineFailedBeforeBurn(const CUpgradeState& sheet, RunPhase phase);
// Whether such a run may be started again after attempts attempts (the state's m_retries).
bool MayStartAgain(const CUpgradeState& sheet, RunPhase phase, int attempts);

// After the line failed a run before the burn: the receiver is left listening for commands, so
// that the next run (a retry, or the user's own) finds it as a fresh one. A transfer that failed
// has ended itself with the abort marker; a command line the failure cut short is ended with
// "\r", and whatever the receiver still sends (the rest of a reply or of a dump block, after
// which it waits for 'H', which never comes) is let pass until the line falls quiet.
void LeaveTheLineClean(CUpgradeState& sheet);
// Before the next attempt: the line left clean, nothing of the failed attempt kept, and the next
// attempt's handshake bounded (kRetryHandshakes).
void PrepareNextAttempt(CUpgradeState& sheet);

// The information phase's "version", asked again when the line failed it (at most kVersionAsks
// times in all; the message box of a damaged reply only for the last). 1 read, 0 failed.
int ReadVersionAgainAfterTheLine(CUpgradeState& sheet);

}  // namespace stb
