# soak: upgrades and dumps against the simulated receiver over a ladder of line noise, each run
# classified (POSIX only, like the simulator). CI runs its short ladder as a test.
if(UNIX)
  find_package(CLI11 CONFIG REQUIRED)
  add_executable(soak ${CMAKE_CURRENT_LIST_DIR}/soak/soak.cpp ${CMAKE_CURRENT_LIST_DIR}/soak/soak_run.cpp)
  target_include_directories(soak PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(soak PRIVATE stb_test_support stbcore CLI11::CLI11 Threads::Threads
    stb_warnings)
  target_compile_definitions(soak PRIVATE
    STBFLASH_PATH="$<TARGET_FILE:stbflash>" STBSIM_PATH="$<TARGET_FILE:stbsim>")
  add_dependencies(soak stbflash stbsim)
  if(STB_BUILD_TESTS)
    add_test(NAME soak.short COMMAND soak --short)
    set_tests_properties(soak.short PROPERTIES TIMEOUT 900 LABELS soak)
  endif()
endif()
