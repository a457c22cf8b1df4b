// Whether this user may open a serial port, found without opening it (an open raises a real port's
// modem lines and may disturb whatever is connected), and what grants access where it may not.
#pragma once

#include <string>

namespace stb {

struct PortAccess {
  bool allowed = true;  // also when it can not be told: opening the port then says why not
  std::string how;      // when not allowed: what grants access, in words a user can act on
};

PortAccess CheckPortAccess(const std::string& device);

// What grants this user access to device, from the device's own group and mode: for an open that
// was refused, and for the list of ports alike.
std::string AccessHintFor(const std::string& device);

// What the platform's check found out about a device this user may not read and write.
struct DeniedDevice {
  std::string device;
  std::string group;             // the device's group; empty when it has none by name
  bool groupMayUse = false;      // the group has read and write permission on the device
  bool inGroupNow = false;       // this process already counts as a member of that group
  bool inGroupDatabase = false;  // the user is listed in that group, perhaps since the last login
};

// What grants access to a denied device: joining its group (on Debian the dialout group), logging
// in again after a join, or asking whoever owns the device.
std::string AccessHint(const DeniedDevice& denied);

}  // namespace stb
