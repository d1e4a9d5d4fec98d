# Closing the receipt, the cash drawer and gift-certificate sale.
dravo_add_test(closing_test
    SOURCES closing_test.cpp
    LIBS BridgeFixture TestMain)

dravo_add_test(closing_process_test
    SOURCES closing_process_test.cpp
    LIBS LauncherSaleTest TestSupport TestMain)
add_dependencies(closing_process_test bridge-launcher)
