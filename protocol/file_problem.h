// Why the image or the dump file could not be used, in words for a failure's reason: the file's
// path and what stands in the way ("/home/tech/receiver.BiN: no such file or directory").
#pragma once

#include <string>

namespace stb {

// A file that did not open for reading; error is errno as the failed opening left it.
std::string FileOpenProblem(const std::string& path, int error);

// A dump file that could not be created: the path's folder as it stands.
std::string DumpFileProblem(const std::string& path);

}  // namespace stb
