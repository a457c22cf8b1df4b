# The serial link end to end: stbflash against paced simulated receivers (separate processes), so
# the figures are those of the host program alone. POSIX only, like the simulator.
if(UNIX)
  add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp)
  target_link_libraries(bench_link PRIVATE stb_test_support stbcore stb_warnings)
  target_compile_definitions(bench_link PRIVATE
    STBFLASH_PATH="$<TARGET_FILE:stbflash>" STBSIM_PATH="$<TARGET_FILE:stbsim>")
  add_dependencies(bench_link stbflash stbsim)
endif()
