#include "tests/support/temp_folder.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace stb::test {

namespace {

// Tells this process's folders from those of other processes (the name of a folder left behind by
// a crashed run is skipped in any case).
const std::string& ProcessTag() {
  static const std::string tag = [] {
    std::random_device random;
    return std::to_string(random() % 1000000);
  }();
  return tag;
}

}  // namespace

TempFolder::TempFolder(std::string_view tag) {
  static std::atomic<unsigned> serial{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  const std::string stem = std::string(tag) + "-" + ProcessTag() + "-";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path candidate = base / (stem + std::to_string(serial++));
    std::error_code error;
    // create_directory reports false for a folder that is already there: someone else's.
    if (std::filesystem::create_directory(candidate, error)) {
      m_root = candidate;
      return;
    }
    if (error)
      throw std::runtime_error("cannot make " + candidate.string() + ": " + error.message());
  }
  throw std::runtime_error("cannot make a temporary folder for " + std::string(tag));
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(m_root, ignored);
}

std::string TempFolder::Path(std::string_view file) const { return (m_root / file).string(); }

std::string TempFolder::Write(std::string_view file, const std::vector<std::uint8_t>& bytes) const {
  const std::string path = Path(file);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::vector<std::uint8_t> TempFolder::Read(std::string_view file) const {
  std::ifstream in(m_root / file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace stb::test
