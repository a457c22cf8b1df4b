// The image a station's runs send. Before each run the user's file is read once, whole (its kind
// and size looked at first), into a copy in the temporary folder that only this user may read, and
// the run reads the copy in its place; the SHA-256 is taken from that same read. So the digest a
// result reports is of the bytes that went to the receiver, whatever happens to the file during
// the run. Between runs the file may change: the next run reads it afresh and checks it against
// the block table chosen at the start, as it always does.
#pragma once

#include <optional>
#include <string>

namespace stb::cli {

class CImageSnapshot {
 public:
  CImageSnapshot() = default;
  ~CImageSnapshot();  // the copy goes with it
  CImageSnapshot(const CImageSnapshot&) = delete;
  CImageSnapshot& operator=(const CImageSnapshot&) = delete;

  // Reads image into the copy. Empty when done; otherwise why not, and the copy is removed (a run
  // that starts anyway fails at its image check: the file it reads is not there).
  std::string Take(const std::string& image);

  // Where the copy is, once a Take has made it.
  const std::string& Path() const { return m_path; }
  // The digest of the last copy taken; nothing before the first.
  const std::optional<std::string>& Sha256() const { return m_sha256; }

 private:
  void Drop();

  std::string m_path;
  std::optional<std::string> m_sha256;
};

}  // namespace stb::cli
