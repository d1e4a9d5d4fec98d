# The client of the front-end (DravoMirelApi): TLS channel, event stream,
# result and dialog calls, call log.
find_package(Qt5 5.15 REQUIRED COMPONENTS Concurrent)
find_package(OpenSSL REQUIRED)

add_library(DravoMirelApi STATIC
    dravomirelapi.cpp
    dravomirelapicalls.cpp
    calllog.cpp
    calljson.cpp
    calljson.h
    dravomirelapi.h
)
target_include_directories(DravoMirelApi PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(DravoMirelApi
    PUBLIC MirelProtocol Tavro Log4Qt Qt5::Core
    PRIVATE Qt5::Concurrent OpenSSL::Crypto)
