# bench_serial_win32: CPU while waiting for a silent receiver, and how soon a read returns once a
# byte has come, over the Win32 backend (scripts/test-windows.sh runs it under wine).
add_executable(bench_serial_win32 ${CMAKE_CURRENT_LIST_DIR}/serial_win32_bench.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/../serial_figures.cpp)
target_link_libraries(bench_serial_win32 PRIVATE stbcore stb_warnings)
