dravo_add_test(launcher_application_test
    SOURCES launcher_application_test.cpp ${PROJECT_SOURCE_DIR}/launcher/resources/resources.qrc
    LIBS LauncherApplication TestSupport)
set_target_properties(launcher_application_test PROPERTIES AUTORCC_OPTIONS "--format-version;2")

dravo_add_test(bridge_test
    SOURCES bridge_core_test.cpp bridge_dispatch_test.cpp prompt_dispatch_test.cpp prompt_input_test.cpp
    LIBS BridgeFixture TestMain)

dravo_add_test(launcher_process_test
    SOURCES launcher_process_test.cpp
    LIBS TestFrontEnd TestSupport TestMain)
target_compile_definitions(launcher_process_test PRIVATE BRIDGE_LAUNCHER="$<TARGET_FILE:bridge-launcher>")
add_dependencies(launcher_process_test bridge-launcher)

dravo_add_test(start_test
    SOURCES start_test.cpp
    LIBS BridgeFixture TestMain)
