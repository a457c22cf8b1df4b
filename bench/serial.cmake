# bench_serial: host CPU while waiting for a silent receiver, and how soon a read returns once a
# byte has arrived.
add_executable(bench_serial ${CMAKE_CURRENT_LIST_DIR}/bench_serial.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/serial_figures.cpp)
target_link_libraries(bench_serial PRIVATE stbcore stb_warnings)
