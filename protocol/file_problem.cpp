#include "protocol/file_problem.h"

#include <filesystem>
#include <system_error>

#include "base/native_file.h"

namespace stb {

namespace {

// The system's words for an error, begun in lower case as the rest of a reason line is.
std::string Words(int error) {
  std::string words = std::generic_category().message(error);
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
    words[0] = static_cast<char>(words[0] + 32);
  return words;
}

}  // namespace

std::string FileOpenProblem(const std::string& path, int error) {
  std::error_code ec;
  const std::filesystem::path file = PathFromUtf8(path);
  if (std::filesystem::is_directory(file, ec)) return path + ": a folder, not a file";
  if (!std::filesystem::exists(file, ec)) return path + ": no such file";
  return path + ": " + (error != 0 ? Words(error) : std::string("it can not be read"));
}

std::string DumpFileProblem(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path file = PathFromUtf8(path);
  if (std::filesystem::is_directory(file, ec)) return path + ": a folder, not a file";
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const std::string where = Utf8FromPath(folder);
  if (!std::filesystem::exists(folder, ec))
    return path + ": the folder " + where + " does not exist";
  if (!std::filesystem::is_directory(folder, ec)) return path + ": " + where + " is not a folder";
  return path + ": no file can be made in the folder " + where;
}

}  // namespace stb
