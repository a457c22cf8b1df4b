// The simulated receiver behind a pseudo-terminal, which POSIX systems alone have.
#include "sim/sim_receiver.h"

namespace stb::sim {

SimReceiver::SimReceiver(SimConfig config)
    : SimReceiver(std::move(config), MakePseudoTerminalEnd()) {}

}  // namespace stb::sim
