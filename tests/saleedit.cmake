# Editing and checking the receipt: change quantity, removals, the receipt
# checks, goods pick lists and money texts.
dravo_add_test(saleedit_test
    SOURCES saleedit_money_test.cpp saleedit_remove_test.cpp saleedit_quantity_test.cpp
            saleedit_checks_test.cpp saleedit_picklist_test.cpp
    LIBS BridgeFixture TestMain)

dravo_add_test(saleedit_process_test
    SOURCES saleedit_process_test.cpp
    LIBS TestFrontEnd TestSupport TestMain Tavro)
target_compile_definitions(saleedit_process_test PRIVATE BRIDGE_LAUNCHER="$<TARGET_FILE:bridge-launcher>")
add_dependencies(saleedit_process_test bridge-launcher)
