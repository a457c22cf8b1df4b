// A file name in the temporary folder, unique to this process and test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host_line.h"

namespace stb::sim::test {

class TempPath {
 public:
  explicit TempPath(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = std::filesystem::temp_directory_path() /
             ("stbsim-" + std::to_string(getpid()) + "-" + info->name() + "-" + name);
    std::filesystem::remove(m_path);
  }
  ~TempPath() {
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
  }
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;

  std::string str() const { return m_path.string(); }

  Bytes ReadAll() const {
    std::ifstream in(m_path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteAll(const Bytes& bytes) const {
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace stb::sim::test
