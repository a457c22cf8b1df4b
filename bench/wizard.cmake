# bench_wizard: the wizard's CPU time while it waits for a receiver that does not answer.
if(TARGET stb_wizard_qt)
  add_executable(bench_wizard ${CMAKE_CURRENT_LIST_DIR}/bench_wizard.cpp)
  target_link_libraries(bench_wizard PRIVATE stb_wizard_qt stb_test_support stb_warnings)
endif()
