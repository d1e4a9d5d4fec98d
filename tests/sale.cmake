# The sale flow: adding items, their outcome, the quantity prompts, product
# lookup and pictures.
dravo_add_test(sale_test
    SOURCES sale_additem_test.cpp sale_quantity_test.cpp sale_product_test.cpp
    LIBS BridgeFixture TestMain)

dravo_add_test(sale_process_test
    SOURCES sale_process_test.cpp
    LIBS LauncherSaleTest TestSupport TestMain)
add_dependencies(sale_process_test bridge-launcher)

dravo_add_test(returns_process_test
    SOURCES returns_process_test.cpp
    LIBS LauncherSaleTest TestSupport TestMain)
add_dependencies(returns_process_test bridge-launcher)

dravo_add_test(returns_test
    SOURCES returns_test.cpp
    LIBS BridgeFixture TestMain)
