dravo_add_test(tavro_kernel_test
    SOURCES tavro_kernel_test.cpp tavro_dialog_test.cpp tavro_config_test.cpp tavro_logging_test.cpp
        tavro_goodsprompts_test.cpp
    LIBS TestSupport TestMain)
dravo_add_test(tavro_sale_test
    SOURCES tavro_sale_test.cpp tavro_hostdata_test.cpp tavro_payment_test.cpp
    LIBS TestSupport TestMain)
# The README's worked example of the host data is checked against the core.
target_compile_definitions(tavro_sale_test PRIVATE DRAVO_README="${PROJECT_SOURCE_DIR}/README.md")
dravo_add_test(tavro_documents_test
    SOURCES tavro_documents_test.cpp
    LIBS TestSupport TestMain)
