# The receiver's replies that the protocol decodes: "version" and the dump's blocks.
stb_add_fuzzer(fuzz_version_reply ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_version_reply.cpp)
stb_add_fuzzer(fuzz_dump_blocks ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_dump_blocks.cpp)
