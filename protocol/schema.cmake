# Generated C++ code of the mirel.Api wire protocol: the MirelProtocol
# library. Code includes the generated headers by their bare names
# ("api.grpc.pb.h", "check.pb.h").

if(TARGET gRPC::grpc_cpp_plugin)
    set(MIREL_GRPC_CPP_PLUGIN $<TARGET_FILE:gRPC::grpc_cpp_plugin>)
else()
    find_program(MIREL_GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
endif()

set(MIREL_PROTO_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(MIREL_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${MIREL_GENERATED_DIR})

# The service file is the only one with a service, so it alone goes through
# the gRPC plugin.
set(MIREL_MESSAGE_SCHEMAS common events check dialogs misc)
set(MIREL_SERVICE_SCHEMA api)

set(MIREL_SCHEMA_FILES)
foreach(schema IN LISTS MIREL_MESSAGE_SCHEMAS MIREL_SERVICE_SCHEMA)
    list(APPEND MIREL_SCHEMA_FILES ${MIREL_PROTO_DIR}/${schema}.proto)
endforeach()

set(MIREL_GENERATED_SOURCES)
set(MIREL_GENERATED_HEADERS)
foreach(schema IN LISTS MIREL_MESSAGE_SCHEMAS MIREL_SERVICE_SCHEMA)
    set(outputs ${MIREL_GENERATED_DIR}/${schema}.pb.cc ${MIREL_GENERATED_DIR}/${schema}.pb.h)
    set(grpc_args)
    if(schema STREQUAL MIREL_SERVICE_SCHEMA)
        list(APPEND outputs ${MIREL_GENERATED_DIR}/${schema}.grpc.pb.cc
                            ${MIREL_GENERATED_DIR}/${schema}.grpc.pb.h)
        set(grpc_args --grpc_out=${MIREL_GENERATED_DIR}
                      --plugin=protoc-gen-grpc=${MIREL_GRPC_CPP_PLUGIN})
    endif()
    # Every schema is a dependency: a change in an imported file changes
    # what protoc emits for the importing one.
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND protobuf::protoc
                --proto_path=${MIREL_PROTO_DIR}
                --cpp_out=${MIREL_GENERATED_DIR}
                ${grpc_args}
                ${MIREL_PROTO_DIR}/${schema}.proto
        DEPENDS ${MIREL_SCHEMA_FILES} protobuf::protoc
        COMMENT "Generating C++ from ${schema}.proto"
        VERBATIM)
    foreach(file IN LISTS outputs)
        if(file MATCHES "\\.cc$")
            list(APPEND MIREL_GENERATED_SOURCES ${file})
        else()
            list(APPEND MIREL_GENERATED_HEADERS ${file})
        endif()
    endforeach()
endforeach()

# Warnings in protoc's output are not ours to fix.
set_source_files_properties(${MIREL_GENERATED_SOURCES} PROPERTIES
    COMPILE_OPTIONS -w
    SKIP_AUTOMOC ON)

add_library(MirelProtocol STATIC ${MIREL_GENERATED_SOURCES} ${MIREL_GENERATED_HEADERS})
set_target_properties(MirelProtocol PROPERTIES AUTOMOC OFF AUTORCC OFF)
target_include_directories(MirelProtocol PUBLIC $<BUILD_INTERFACE:${MIREL_GENERATED_DIR}>)
target_link_libraries(MirelProtocol PUBLIC gRPC::grpc++ protobuf::libprotobuf)
