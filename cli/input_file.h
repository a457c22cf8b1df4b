// An input that is read whole (IMAGE, DUMP) is looked at before it is read: a regular file, no
// larger than any a run could use. A device or a pipe (/dev/zero, a named pipe) is never read: it
// may never end, or never begin.
#pragma once

#include <cstdint>
#include <string>

namespace stb::cli {

// The largest image file a run can send from: every block of the longest chain the image rules
// allow, each no larger than the largest flash. Whatever lies beyond is never sent.
std::uint64_t LargestImageFile();
// The largest dump: the largest flash.
std::uint64_t LargestDumpFile();

// Empty when the file at path may be read (or is not there: opening it says so); otherwise why
// not, naming it as what (e.g. "IMAGE /dev/zero is not a regular file").
std::string InputFileProblem(const std::string& what, const std::string& path,
                             std::uint64_t largest);

}  // namespace stb::cli
