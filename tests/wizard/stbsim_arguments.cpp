#include "tests/wizard/stbsim_arguments.h"

#include <gtest/gtest.h>

namespace stb::wizard::test {

namespace {

// Whether the faults hold anything beyond what the arguments carry.
bool OnlyCarriedFaults(const sim::SimFaults& faults) {
  return faults.silentAfter.empty() && !faults.wrongEcho && !faults.versionBadCrc &&
         !faults.versionLength && !faults.reportedFlashType && !faults.versionBlockLength &&
         !faults.burnBitFlip && !faults.dumpBadCrcBlock && !faults.dumpShuffle &&
         !faults.dumpTotal && !faults.dumpBadLength && faults.noise.flipRate == 0.0 &&
         faults.noise.dropRate == 0.0 && !faults.flip && !faults.oddParity;
}

}  // namespace

std::vector<std::string> StbsimArguments(const sim::SimConfig& config, const std::string& flashFile,
                                         const std::string& wireLog) {
  EXPECT_TRUE(OnlyCarriedFaults(config.faults))
      << "the receiver asks for a fault its program is not given here";
  std::vector<std::string> args{"--flash-type", std::to_string(config.flashType),
                                "--flash",      flashFile,
                                "--wire-log",   wireLog};
  if (config.flashSize != 0) {
    args.insert(args.end(), {"--flash-size", std::to_string(config.flashSize)});
  }
  if (config.slaveFlag != 0) args.insert(args.end(), {"--slave", std::to_string(config.slaveFlag)});
  if (config.paced) args.emplace_back("--paced");
  if (config.style.restartMs != 0)
    args.insert(args.end(), {"--restart", std::to_string(config.style.restartMs)});
  const sim::SimFaults& faults = config.faults;
  if (faults.silent) args.emplace_back("--silent");
  if (faults.burnError) {
    args.insert(args.end(), {"--burn-error-after", std::to_string(faults.burnError->afterKiB),
                             "--burn-error-address", faults.burnError->address});
  }
  for (const sim::FrameFault& fault : faults.frameFaults) {
    switch (fault.kind) {
      case sim::FrameFaultKind::NakOnce:
        args.insert(args.end(), {"--nak-frame", std::to_string(fault.frame)});
        break;
      case sim::FrameFaultKind::NakTwice:
        args.insert(args.end(), {"--nak-frame-twice", std::to_string(fault.frame)});
        break;
      case sim::FrameFaultKind::Stray:
        args.insert(args.end(), {"--stray-frame", std::to_string(fault.frame), "--stray-byte",
                                 std::string(1, static_cast<char>(fault.strayByte))});
        break;
    }
  }
  return args;
}

}  // namespace stb::wizard::test
