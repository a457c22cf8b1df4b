#include "serial/open_failure.h"

namespace stb {

std::string DescribeOpenFailure(const std::string& device, const OpenOutcome& outcome) {
  if (device.empty()) return outcome.error == OpenError::None ? "" : "no serial port was given";
  const std::string& name = device;
  switch (outcome.error) {
    case OpenError::None:
      return {};
    case OpenError::NoSuchDevice:
      return name + ": no such serial port";
    case OpenError::PermissionDenied:
      return name + ": permission denied" + (outcome.detail.empty() ? "" : "; " + outcome.detail);
    case OpenError::Busy:
      return name + " is busy: it is in use by another program" +
             (outcome.detail.empty() ? "" : "; " + outcome.detail);
    case OpenError::NotASerialPort:
      return name + " is not a serial port";
    case OpenError::Other:
      break;
  }
  return name + ": " + (outcome.detail.empty() ? std::string("can not be opened") : outcome.detail);
}

}  // namespace stb
