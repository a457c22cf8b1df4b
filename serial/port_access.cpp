#include "serial/port_access.h"

namespace stb {

std::string AccessHint(const DeniedDevice& denied) {
  if (denied.group.empty() || !denied.groupMayUse || denied.inGroupNow)
    return "ask the administrator for read and write access to " + denied.device;
  if (denied.inGroupDatabase)
    return "this user has joined the " + denied.group +
           " group since logging in: log out and in again (or start a shell with `newgrp " +
           denied.group + "`)";
  return "join the " + denied.group + " group: sudo usermod -aG " + denied.group +
         " $USER, then log out and in again";
}

}  // namespace stb
