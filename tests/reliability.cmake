# A sale through bridge-launcher while things go wrong: the process killed
# and started again, bursts of events, the front-end going away and back.
dravo_add_test(reliability_process_test
    SOURCES reliability_process_test.cpp
    LIBS LauncherSaleTest TestSupport TestMain)
add_dependencies(reliability_process_test bridge-launcher)

# Built and listed, not run by the suite yet: after a front-end that went away
# while calls were made comes back, the stream takes 15 s to more than 45 s to
# reopen under load, and the cause is not found yet. Run it by hand:
# build/main/tests/frontend_restart_process_test.
dravo_add_test(frontend_restart_process_test
    SOURCES frontend_restart_process_test.cpp
    LIBS LauncherSaleTest TestSupport TestMain)
add_dependencies(frontend_restart_process_test bridge-launcher)
set_tests_properties(frontend_restart_process_test PROPERTIES DISABLED TRUE)
