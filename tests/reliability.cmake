# A sale through bridge-launcher while things go wrong: the process killed
# and started again, bursts of events, the front-end going away and back.
dravo_add_test(reliability_process_test
    SOURCES reliability_process_test.cpp
    LIBS LauncherSaleTest TestSupport TestMain)
add_dependencies(reliability_process_test bridge-launcher)

dravo_add_test(frontend_restart_process_test
    SOURCES frontend_restart_process_test.cpp
    LIBS LauncherSaleTest TestSupport TestMain)
add_dependencies(frontend_restart_process_test bridge-launcher)
