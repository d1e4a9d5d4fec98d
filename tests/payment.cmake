# The receipt from subtotal to payment: subtotal, back to forming, the print
# question, cancelling, payments and the prompts around them.
dravo_add_test(payment_test
    SOURCES payment_test.cpp receiptstate_test.cpp payment_prompts_test.cpp
    LIBS BridgeFixture TestMain)

dravo_add_test(payment_process_test
    SOURCES payment_process_test.cpp
    LIBS LauncherSaleTest TestSupport TestMain)
add_dependencies(payment_process_test bridge-launcher)
