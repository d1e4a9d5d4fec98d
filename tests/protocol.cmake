# Tests of the mirel.Api schema and its generated code.

dravo_add_test(protocol_conformance_test
    SOURCES protocol_conformance_test.cpp
    LIBS MirelProtocol GTest::gtest_main
    LABELS protocol)

dravo_add_test(protocol_wire_test
    SOURCES protocol_wire_test.cpp
    LIBS MirelProtocol GTest::gtest_main
    LABELS protocol)

dravo_add_test(protocol_qt_headers_test
    SOURCES protocol_qt_headers_test.cpp
    LIBS MirelProtocol GTest::gtest_main Qt5::Core
    LABELS protocol)

# The call log's JSON printer against protobuf's.
dravo_add_test(protocol_calljson_test
    SOURCES protocol_calljson_test.cpp
    LIBS DravoMirelApi GTest::gtest_main
    LABELS protocol)
