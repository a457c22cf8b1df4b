#include "cli/image_snapshot.h"

#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "base/file.h"
#include "base/native_file.h"
#include "cli/input_file.h"
#include "cli/sha256.h"

namespace stb::cli {
namespace {

// The whole file, or nothing when it can not be read or grows past what a run can use meanwhile.
std::optional<std::vector<std::uint8_t>> ReadImage(const std::string& image) {
  CFile file;
  if (!file.OpenRead(image)) return std::nullopt;
  const std::uint64_t largest = LargestImageFile();
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> chunk(64 * 1024);
  for (;;) {
    const std::size_t got = file.Read(chunk.data(), chunk.size());
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (bytes.size() > largest) return std::nullopt;
    if (got < chunk.size()) break;
  }
  return bytes;
}

}  // namespace

CImageSnapshot::~CImageSnapshot() { Drop(); }

void CImageSnapshot::Drop() {
  if (m_path.empty()) return;
  std::error_code error;
  std::filesystem::remove(PathFromUtf8(m_path), error);
}

std::string CImageSnapshot::Take(const std::string& image) {
  Drop();
  if (std::string problem = InputFileProblem("IMAGE", image, LargestImageFile());
      !problem.empty()) {
    return problem;
  }
  const std::optional<std::vector<std::uint8_t>> bytes = ReadImage(image);
  if (!bytes) return "IMAGE " + image + " could not be read";
  if (m_path.empty()) m_path = MakePrivateTempFile("stbflash-image");
  CFile copy;
  if (m_path.empty() || !copy.OpenReplace(m_path) ||
      copy.Write(bytes->data(), bytes->size()) != bytes->size() || !copy.Commit()) {
    copy.Close();
    Drop();
    return "IMAGE " + image + " could not be copied to the temporary folder";
  }
  CSha256 sha;
  sha.Add(std::span(bytes->data(), bytes->size()));
  m_sha256 = sha.HexDigest();
  return {};
}

}  // namespace stb::cli
