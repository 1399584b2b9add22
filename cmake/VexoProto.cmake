# Protocol-buffers messages compiled into C++ for the lite runtime.
#
# vexo_proto_library(<name> PROTOS <files>... [PROTO_ROOT <folder>])
#   Runs protoc on every listed .proto file and makes the static library
#   <name> of the generated .pb.cc files. protoc sees the files relative to
#   <folder> (default: the project's source folder), so an import and an
#   include both name a file by its path from there:
#     import "rtc/util/logsdk/proto/a.proto";
#     #include "rtc/util/logsdk/proto/a.pb.h"
#   The generated files live in the build tree (<build>/proto_gen/...), whose
#   root is a system include folder for the library's users: warnings of
#   generated code stay out of our builds, which compile with -Wall -Wextra
#   (and -Werror in CI). The generated files are compiled one at a time (no
#   unity batches): protoc names its file-local tables after the file, but
#   makes no promise of that across files. The library joins the framework
#   like an area library, with the area of the folder of its first file, and
#   links the lite runtime publicly.
#
# Every .proto file declares proto3, no package and
# `option optimize_for = LITE_RUNTIME;`.

set(VEXO_PROTO_GEN_ROOT "${PROJECT_BINARY_DIR}/proto_gen")

function(vexo_proto_library name)
  cmake_parse_arguments(ARG "" "PROTO_ROOT" "PROTOS" ${ARGN})
  if(NOT ARG_PROTOS)
    message(FATAL_ERROR "vexo_proto_library(${name}): no PROTOS")
  endif()
  if(ARG_PROTO_ROOT)
    set(root "${ARG_PROTO_ROOT}")
  else()
    set(root "${PROJECT_SOURCE_DIR}")
  endif()
  set(generated_sources "")
  set(generated_headers "")
  set(first_rel "")
  foreach(proto IN LISTS ARG_PROTOS)
    get_filename_component(abs "${proto}" ABSOLUTE)
    file(RELATIVE_PATH rel "${root}" "${abs}")
    if(NOT first_rel)
      set(first_rel "${rel}")
    endif()
    string(REGEX REPLACE "\\.proto$" "" stem "${rel}")
    set(out_cc "${VEXO_PROTO_GEN_ROOT}/${stem}.pb.cc")
    set(out_h "${VEXO_PROTO_GEN_ROOT}/${stem}.pb.h")
    add_custom_command(
      OUTPUT "${out_cc}" "${out_h}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${VEXO_PROTO_GEN_ROOT}"
      COMMAND protobuf::protoc "--proto_path=${root}" "--cpp_out=${VEXO_PROTO_GEN_ROOT}" "${abs}"
      DEPENDS "${abs}" protobuf::protoc
      COMMENT "protoc ${rel}"
      VERBATIM)
    list(APPEND generated_sources "${out_cc}")
    list(APPEND generated_headers "${out_h}")
  endforeach()

  add_library(${name} STATIC ${generated_sources} ${generated_headers})
  # -O1 whatever the build type: the largest generated message sources take
  # two to three times longer and more memory at -O2, for parsing and
  # serialization code that runs a few times a second.
  set_source_files_properties(${generated_sources} PROPERTIES COMPILE_OPTIONS "-w;-O1")
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_include_directories(${name} SYSTEM PUBLIC "${VEXO_PROTO_GEN_ROOT}")
  target_link_libraries(${name} PUBLIC protobuf::libprotobuf-lite)
  target_link_libraries(${name} PRIVATE vexo_build_flags)
  string(REGEX REPLACE "/.*" "" area "${first_rel}")
  set_property(GLOBAL APPEND PROPERTY VEXO_LIBRARIES ${name})
  set_property(TARGET ${name} PROPERTY VEXO_AREA "${area}")
endfunction()
