// The access check on Windows: a COM port has no permission bits a user could be granted by
// joining a group; whether it opens (or is busy) is told by opening it.
#include "serial/port_access.h"

namespace stb {

PortAccess CheckPortAccess(const std::string&) { return {}; }

std::string AccessHintFor(const std::string& device) { return AccessHint({device}); }

}  // namespace stb
