# The receiver's replies that the protocol decodes: "version" and the dump's blocks.
stb_add_fuzzer(fuzz_version_reply ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_version_reply.cpp)
stb_add_fuzzer(fuzz_dump_blocks ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_dump_blocks.cpp)
# The two readers by themselves, with the property that nothing a receiver following the protocol
# sends is refused: the burn report's grammar and the dump's ledger.
stb_add_fuzzer(fuzz_burn_report ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_burn_report.cpp)
stb_add_fuzzer(fuzz_dump_ledger ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_dump_ledger.cpp)
