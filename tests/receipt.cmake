# The receipt mirror and the enabled commands, with the core's document model.
dravo_add_test(receipt_wirevalues_test
    SOURCES receipt_wirevalues_test.cpp
    LIBS DravoMirel TestSupport TestMain)

dravo_add_test(receipt_mirror_test
    SOURCES receipt_mirror_test.cpp receipt_actions_test.cpp
    LIBS BridgeFixture TestMain)
