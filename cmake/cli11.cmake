# CLI11, the command-line parser of stbflash and of the simulated receiver's options.
find_package(CLI11 CONFIG QUIET)
if(NOT CLI11_FOUND AND CMAKE_CROSSCOMPILING)
  # CLI11 is headers only: a cross build takes them from the build machine's package, copied
  # apart so that no other header of the build machine comes into the target's compilation.
  find_path(STB_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${STB_CLI11_INCLUDE_DIR}/CLI DESTINATION ${CMAKE_BINARY_DIR}/headers-only)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/headers-only)
elseif(NOT CLI11_FOUND)
  find_package(CLI11 CONFIG REQUIRED)  # fails with CMake's own explanation
endif()
