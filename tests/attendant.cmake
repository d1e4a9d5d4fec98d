# The attendant services: login, menus, commands, access tests, modes,
# printing, shutdown and the shift-duration watch.
dravo_add_test(attendant_test
    SOURCES attendant_login_test.cpp attendant_commands_test.cpp attendant_modes_test.cpp
            attendant_shiftwatch_test.cpp attendant_endtoend_test.cpp
    LIBS BridgeFixture TestMain)

dravo_add_test(attendant_process_test
    SOURCES attendant_process_test.cpp
    LIBS TestFrontEnd TestSupport TestMain)
target_compile_definitions(attendant_process_test PRIVATE BRIDGE_LAUNCHER="$<TARGET_FILE:bridge-launcher>")
add_dependencies(attendant_process_test bridge-launcher)
