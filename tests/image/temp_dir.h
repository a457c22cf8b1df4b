// A folder of its own for one test, removed with everything in it when the test ends.
#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace stb::test {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> serial{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "stbimage-";
    if (info != nullptr) name += std::string(info->test_suite_name()) + "-" + info->name() + "-";
    name += std::to_string(serial++);
    for (char& c : name)
      if (c == '/') c = '_';
    m_path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& file) const { return (m_path / file).string(); }

  // Writes bytes to a file in the folder and returns its path.
  std::string Write(const std::string& file, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = Path(file);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f != nullptr) {
      const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
      EXPECT_EQ(written, bytes.size());
      std::fclose(f);
    }
    return path;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace stb::test
