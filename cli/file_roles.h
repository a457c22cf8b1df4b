// The files a command names, told apart by which file each one is, not by how its path is spelled.
// An output (the trace, a dump) is a file of its own: never an input or another output under a
// second name, through a symbolic or a hard link; and never anything but a regular file (a folder,
// a device, the serial port itself), since a file written beside it takes its place. Checked before
// anything is opened for writing, so that a command refused for it has touched nothing.
#pragma once

#include <string>
#include <vector>

namespace stb::cli {

struct NamedFile {
  std::string what;  // how a message names it: "the trace file", "IMAGE", "OUTPUT"
  std::string path;
  bool output = false;
};

// Empty when every file may be used as it is named; otherwise why not, as a message.
std::string FileClash(const std::vector<NamedFile>& files);

}  // namespace stb::cli
