#include "sim/flash_file.h"

#include <filesystem>
#include <stdexcept>

#include "base/file.h"
#include "base/native_file.h"

namespace stb::sim {

Bytes LoadFlashFile(const std::string& path, std::uint32_t size) {
  std::error_code error;
  // The path is UTF-8 on every platform, as CFile takes it.
  if (!std::filesystem::exists(PathFromUtf8(path), error)) {
    const Bytes erased(size, 0xFF);
    CFile file;
    if (!file.OpenReplace(path) || file.Write(erased.data(), erased.size()) != erased.size() ||
        !file.Commit()) {
      throw std::runtime_error("cannot create the flash file " + path);
    }
    return erased;
  }
  CFile file;
  if (!file.OpenRead(path)) {
    throw std::runtime_error("cannot open the flash file " + path);
  }
  const std::optional<std::uint64_t> length = file.Length();
  if (!length) {
    throw std::runtime_error("cannot read the flash file " + path);
  }
  if (*length > size) {
    throw std::runtime_error("the flash file " + path + " holds " + std::to_string(*length) +
                             " bytes, more than the " + std::to_string(size) +
                             "-byte flash; choose the flash type or size that matches it");
  }
  Bytes content(static_cast<std::size_t>(*length));
  if (!file.Seek(0) || file.Read(content.data(), content.size()) != content.size()) {
    throw std::runtime_error("cannot read the flash file " + path);
  }
  return content;
}

}  // namespace stb::sim
