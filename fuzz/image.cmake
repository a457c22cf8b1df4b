# Image validation and the fill pass over arbitrary bytes, read from memory through the same code
# the source page uses on files.
stb_add_fuzzer(fuzz_image ${CMAKE_CURRENT_LIST_DIR}/fuzz_image.cpp)
