# The fuzz target of the bridge (libFuzzer; only in a clang configuration
# with DRAVO_BUILD_FUZZ, see scripts/fuzz).
if(DRAVO_BUILD_FUZZ)
    add_executable(bridge_fuzz fuzz/bridge_fuzz.cpp)
    target_compile_options(bridge_fuzz PRIVATE -UNDEBUG)
    target_link_libraries(bridge_fuzz PRIVATE BridgeFixture LauncherApplication Threads::Threads)
    target_link_options(bridge_fuzz PRIVATE -fsanitize=fuzzer)
endif()
