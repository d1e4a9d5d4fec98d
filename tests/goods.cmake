dravo_add_test(goods_prompts_test
    SOURCES goods_prompts_test.cpp
    LIBS BridgeFixture TestMain)

dravo_add_test(goods_process_test
    SOURCES goods_process_test.cpp
    LIBS LauncherSaleTest TestSupport TestMain)
add_dependencies(goods_process_test bridge-launcher)
