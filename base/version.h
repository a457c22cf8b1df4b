// The version of this build, for the programs' --version: the project's version, and the git
// commit the programs were built from when they were built from a git checkout.
#pragma once

#include <string>
#include <string_view>

namespace stb {

// "0.1.0", as the project declares it.
const char* ProjectVersion();
// The commit's abbreviated hash ("-dirty" added when the tree had uncommitted changes); empty when
// not built from a git checkout.
const char* BuildCommit();

// What --version prints: "stbflash 0.1.0 (commit 1a2b3c4d5e6f)", or "stbflash 0.1.0" outside git.
std::string VersionLine(std::string_view program);

}  // namespace stb
