// The line a user reads when a port could not be opened: the device and what kept it closed.
#pragma once

#include <string>

#include "serial/serial_backend.h"

namespace stb {

// Empty when the open succeeded.
std::string DescribeOpenFailure(const std::string& device, const OpenOutcome& outcome);

}  // namespace stb
