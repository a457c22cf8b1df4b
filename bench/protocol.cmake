# bench_protocol: a whole upgrade and a whole dump against the simulated receiver at the line's
# own pace, with the host's CPU time and how close the transfer comes to the wire rate.
if(UNIX)
  add_executable(bench_protocol ${CMAKE_CURRENT_LIST_DIR}/bench_protocol.cpp)
  target_link_libraries(bench_protocol PRIVATE stbsim_lib stb_test_support stbcore stb_warnings)
endif()
