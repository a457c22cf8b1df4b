# Writes OUTPUT, the source that tells the version of this build: the project's version (VERSION)
# and the git commit of SOURCE_DIR, with "-dirty" when the tree had changes. Run at every build, so
# a program built after a new commit says so; OUTPUT is rewritten only when its text changes, so
# nothing is rebuilt otherwise. Outside a git checkout, or without git, the commit is left empty.
find_package(Git QUIET)
set(commit "")
if(GIT_EXECUTABLE)
  execute_process(
    # No tag is taken (--exclude=*): the commit itself, whatever tags there are.
    COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
            --exclude=*
    OUTPUT_VARIABLE described
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE failed)
  if(NOT failed)
    set(commit "${described}")
  endif()
endif()

set(text "// Written by cmake/build_commit.cmake at build time.
#include \"base/version.h\"

namespace stb {

const char* ProjectVersion() { return \"${VERSION}\"; }
const char* BuildCommit() { return \"${commit}\"; }

}  // namespace stb
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
