# Tests of the front-end client against a scripted front-end over TLS. They
# also run under ThreadSanitizer (label tsan, scripts/test).
foreach(name client_stream_test client_calls_test client_dialog_test)
    dravo_add_test(${name}
        SOURCES ${name}.cpp client_fixture.h
        LIBS DravoMirelApi TestFrontEnd TestSupport TestMain
        LABELS client tsan)
endforeach()
