#include "base/file.h"

#include <cinttypes>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/native_file.h"

namespace stb {

CFile::~CFile() { Close(); }

bool CFile::OpenRead(const std::string& path) {
  Close();
  m_file = OpenFile(path, FileMode::Read);
  if (m_file == nullptr) return false;
  m_path = path;
  return true;
}

bool CFile::OpenReplace(const std::string& path) {
  Close();
  if (path.empty()) return false;
  const std::string target = FollowLinks(path);
  if (target.empty()) return false;
  if (const std::optional<FileFacts> facts = LookAtFile(target); facts && !facts->regular)
    return false;
  std::error_code ec;
  // Exclusive creation refuses to reuse a name another process holds; try a few suffixes.
  for (int attempt = 0; attempt < 100 && m_file == nullptr; ++attempt) {
    std::string temp = target + ".partial";
    if (attempt > 0) temp += std::to_string(attempt);
    m_file = OpenFile(temp, FileMode::CreateNew);
    if (m_file != nullptr)
      m_tempPath = temp;
    else if (!std::filesystem::exists(PathFromUtf8(temp), ec))
      break;  // not a name clash: the folder refuses us
  }
  if (m_file == nullptr) return false;
  m_path = path;
  m_target = target;
  m_writeFailed = false;
  return true;
}

std::optional<std::uint64_t> CFile::Length() {
  if (m_file == nullptr) return std::nullopt;
  const long here = std::ftell(m_file);
  if (here < 0 || std::fseek(m_file, 0, SEEK_END) != 0) return std::nullopt;
  const long end = std::ftell(m_file);
  std::fseek(m_file, here, SEEK_SET);
  if (end < 0) return std::nullopt;
  return static_cast<std::uint64_t>(end);
}

bool CFile::Seek(std::uint64_t offset) {
  if (m_file == nullptr || offset > static_cast<std::uint64_t>(LONG_MAX)) return false;
  return std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0;
}

std::size_t CFile::Read(void* buffer, std::size_t count) {
  if (m_file == nullptr || count == 0) return 0;
  return std::fread(buffer, 1, count, m_file);
}

std::size_t CFile::Write(const void* buffer, std::size_t count) {
  if (m_file == nullptr || count == 0) return 0;
  const std::size_t written = std::fwrite(buffer, 1, count, m_file);
  if (written != count) m_writeFailed = true;
  return written;
}

bool CFile::Commit() {
  if (m_file == nullptr || m_tempPath.empty()) return false;
  bool ok = !m_writeFailed && SyncFile(m_file);
  ok = (std::fclose(m_file) == 0) && ok;
  m_file = nullptr;
  if (ok) ok = PutInPlace(m_tempPath, m_target);
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(PathFromUtf8(m_tempPath), ec);
  }
  m_tempPath.clear();
  return ok;
}

void CFile::Close() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  if (!m_tempPath.empty()) {
    std::error_code ec;
    std::filesystem::remove(PathFromUtf8(m_tempPath), ec);
    m_tempPath.clear();
  }
}

std::string MakePrivateTempFile(std::string_view tag) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint64_t number = (std::uint64_t{random()} << 32) ^ random();
    char name[32];
    std::snprintf(name, sizeof name, "-%016" PRIx64, number);
    const std::string path = Utf8FromPath(folder / PathFromUtf8(std::string(tag) + name));
    if (std::FILE* file = OpenFile(path, FileMode::CreateNew)) {
      if (std::fclose(file) == 0) return path;
      std::filesystem::remove(PathFromUtf8(path), error);
      return {};
    }
    if (!std::filesystem::exists(PathFromUtf8(path), error)) return {};  // the folder refuses us
  }
  return {};
}

}  // namespace stb
