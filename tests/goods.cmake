dravo_add_test(goods_prompts_test
    SOURCES goods_prompts_test.cpp
    LIBS BridgeFixture TestMain)

dravo_add_test(goods_process_test
    SOURCES goods_process_test.cpp
    LIBS TestFrontEnd TestSupport TestMain)
target_compile_definitions(goods_process_test PRIVATE BRIDGE_LAUNCHER="$<TARGET_FILE:bridge-launcher>")
add_dependencies(goods_process_test bridge-launcher)
