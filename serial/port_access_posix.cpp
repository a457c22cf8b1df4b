// The access check on POSIX: access(2) judges read and write permission as an open would, and the
// device's group says what to join.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "serial/port_access.h"

namespace stb {

namespace {

bool ProcessHasGroup(gid_t group) {
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  return false;
}

bool UserListedInGroup(const group& entry) {
  const passwd* user = getpwuid(getuid());
  if (user == nullptr || user->pw_name == nullptr) return false;
  if (user->pw_gid == entry.gr_gid) return true;
  for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
    if (std::strcmp(*member, user->pw_name) == 0) return true;
  return false;
}

}  // namespace

PortAccess CheckPortAccess(const std::string& device) {
  if (::access(device.c_str(), R_OK | W_OK) == 0) return {};
  if (errno != EACCES && errno != EROFS) return {};  // gone, or not to be told: the open says why
  return {false, AccessHintFor(device)};
}

std::string AccessHintFor(const std::string& device) {
  DeniedDevice denied;
  denied.device = device;
  struct stat info {};
  if (::stat(device.c_str(), &info) == 0) {
    denied.groupMayUse = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    denied.inGroupNow = ProcessHasGroup(info.st_gid);
    if (const group* entry = getgrgid(info.st_gid); entry != nullptr && entry->gr_name != nullptr) {
      denied.group = entry->gr_name;
      denied.inGroupDatabase = UserListedInGroup(*entry);
    }
  }
  return AccessHint(denied);
}

}  // namespace stb
