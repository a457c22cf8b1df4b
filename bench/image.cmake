# CRC-32 throughput and the validation of a 2 MiB image, from memory and from a file.
add_executable(bench_image ${CMAKE_CURRENT_LIST_DIR}/bench_image.cpp)
target_link_libraries(bench_image PRIVATE stb_test_support stbcore stb_warnings benchmark::benchmark)
