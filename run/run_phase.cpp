#include "run/run_phase.h"

namespace stb {

std::string_view PhaseName(RunPhase phase) {
  switch (phase) {
    case RunPhase::ImageCheck:
      return "image check";
    case RunPhase::PortCheck:
      return "port check";
    case RunPhase::ReceiverInfo:
      return "receiver information";
    case RunPhase::Loading:
      return "loading";
    case RunPhase::Unloading:
      return "unloading";
    case RunPhase::WritingFlash:
      return "writing flash";
    case RunPhase::Verifying:
      return "verifying";
  }
  return "run";
}

}  // namespace stb
