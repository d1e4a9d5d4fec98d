dravo_add_test(tavro_kernel_test
    SOURCES tavro_kernel_test.cpp tavro_dialog_test.cpp tavro_config_test.cpp tavro_logging_test.cpp
        tavro_goodsprompts_test.cpp
    LIBS TestSupport TestMain)
