#include "cli/file_roles.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/native_file.h"

namespace stb::cli {
namespace {

// Which file a path is: an existing file by its id; a file yet to be made by the folder it will be
// made in and its name there. Nothing for a path that can not be told (its folder is missing: it
// can not be written, and its opening says so).
struct Identity {
  FileId id;
  std::string name;  // empty for an existing file
  friend bool operator==(const Identity&, const Identity&) = default;
};

std::optional<Identity> IdentityOf(const std::string& path, bool output) {
  // An output is written where its links lead; an input is read there anyway.
  const std::string leadsTo = output ? FollowLinks(path) : path;
  if (leadsTo.empty()) return std::nullopt;
  if (const std::optional<FileFacts> facts = LookAtFile(leadsTo)) return Identity{facts->id, {}};
  if (!output) return std::nullopt;
  const std::filesystem::path name = PathFromUtf8(leadsTo);
  std::filesystem::path folder = name.parent_path();
  if (folder.empty()) folder = ".";
  const std::optional<FileFacts> facts = LookAtFile(Utf8FromPath(folder));
  if (!facts || !name.has_filename()) return std::nullopt;
  return Identity{facts->id, Utf8FromPath(name.filename())};
}

std::string Named(const NamedFile& file) { return file.what + " " + file.path; }

// An output that exists must be a regular file.
std::string KindClash(const NamedFile& file) {
  const std::string leadsTo = FollowLinks(file.path);
  if (leadsTo.empty()) return Named(file) + " is a symbolic link that leads round in a circle";
  const std::optional<FileFacts> facts = LookAtFile(leadsTo);
  if (!facts || facts->regular) return {};
  return Named(file) + (facts->directory ? " is a folder" : " is not a regular file") +
         " (the file is written beside it and then takes its place)";
}

}  // namespace

std::string FileClash(const std::vector<NamedFile>& files) {
  std::vector<std::optional<Identity>> identities;
  for (const NamedFile& file : files) {
    if (file.output) {
      if (std::string clash = KindClash(file); !clash.empty()) return clash;
    }
    identities.push_back(IdentityOf(file.path, file.output));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (!files[i].output && !files[j].output) continue;  // two inputs may be one file
      if (!identities[i] || identities[i] != identities[j]) continue;
      // An output before an input: it is the one that would have been written over.
      const bool laterWrites = files[i].output && !files[j].output;
      return Named(files[laterWrites ? i : j]) + " and " + Named(files[laterWrites ? j : i]) +
             " are the same file";
    }
  }
  return {};
}

}  // namespace stb::cli
