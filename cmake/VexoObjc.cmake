# The Objective-C++ toolchain of the Objective-C API (sdk/objc): clang++
# compiles the .mm files against GNUstep base on GCC's Objective-C runtime,
# with blocks from BlocksRuntime. Only the library that includes this file
# (and its tests) uses Objective-C; no other area depends on GNUstep.
#
# vexo_enable_objc()
#   Enables the OBJCXX language (clang++-14, or the C++ compiler when that
#   is clang) and defines the interface target vexo_gnustep with the
#   compile flags of the .mm files and the libraries to link.

macro(vexo_enable_objc)
  if(NOT CMAKE_OBJCXX_COMPILER)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      set(CMAKE_OBJCXX_COMPILER "${CMAKE_CXX_COMPILER}")
    else()
      find_program(VEXO_OBJCXX_CLANG NAMES clang++-14 clang++ REQUIRED)
      set(CMAKE_OBJCXX_COMPILER "${VEXO_OBJCXX_CLANG}")
    endif()
  endif()
  set(CMAKE_OBJCXX_STANDARD 17)
  set(CMAKE_OBJCXX_STANDARD_REQUIRED ON)
  set(CMAKE_OBJCXX_EXTENSIONS OFF)
  if(VEXO_USE_SHARED_INTERNAL)
    set(CMAKE_OBJCXX_VISIBILITY_PRESET default)
  else()
    set(CMAKE_OBJCXX_VISIBILITY_PRESET hidden)
  endif()
  if(VEXO_CCACHE)
    set(CMAKE_OBJCXX_COMPILER_LAUNCHER "${VEXO_CCACHE}")
  endif()
  enable_language(OBJCXX)
  vexo_gnustep_target()
endmacro()

function(vexo_gnustep_target)
  if(TARGET vexo_gnustep)
    return()
  endif()
  find_program(VEXO_GNUSTEP_CONFIG gnustep-config REQUIRED)
  # GNUstep's own defines (GNUSTEP, GNU_RUNTIME, the base library's) and
  # header folders; its optimisation and warning choices stay ours.
  execute_process(COMMAND "${VEXO_GNUSTEP_CONFIG}" --objc-flags
    OUTPUT_VARIABLE gnustep_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(gnustep_flags UNIX_COMMAND "${gnustep_flags}")
  set(defines "")
  set(includes "")
  foreach(flag IN LISTS gnustep_flags)
    if(flag MATCHES "^-D(.+)$")
      list(APPEND defines "${CMAKE_MATCH_1}")
    elseif(flag MATCHES "^-I(/.+)$")
      if(EXISTS "${CMAKE_MATCH_1}")
        list(APPEND includes "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES defines)
  # GCC's Objective-C runtime headers (<objc/objc.h>, <objc/runtime.h>) live
  # in GCC's private include folder; clang searches it after its own.
  file(GLOB runtime_headers "/usr/lib/gcc/*/*/include/objc/runtime.h")
  if(NOT runtime_headers)
    message(FATAL_ERROR "GCC's Objective-C runtime headers are missing: "
                        "install libobjc-12-dev (scripts/install_deps.sh)")
  endif()
  list(SORT runtime_headers)
  list(GET runtime_headers -1 runtime_header)
  get_filename_component(runtime_dir "${runtime_header}" DIRECTORY)
  get_filename_component(runtime_dir "${runtime_dir}" DIRECTORY)
  find_library(VEXO_GNUSTEP_BASE gnustep-base REQUIRED)
  find_library(VEXO_OBJC_RUNTIME NAMES objc libobjc.so.4 REQUIRED)
  find_library(VEXO_BLOCKS_RUNTIME BlocksRuntime REQUIRED)

  # What an application of the public Objective-C headers needs (the
  # installed package files carry it, cmake/VexoInstall.cmake).
  set_property(GLOBAL PROPERTY VEXO_OBJC_APP_DEFINES "${defines}")
  set_property(GLOBAL PROPERTY VEXO_OBJC_APP_INCLUDES "${includes}")
  set_property(GLOBAL PROPERTY VEXO_OBJC_APP_RUNTIME_DIR "${runtime_dir}")

  add_library(vexo_gnustep INTERFACE)
  set(objcxx "$<COMPILE_LANGUAGE:OBJCXX>")
  foreach(define IN LISTS defines)
    target_compile_definitions(vexo_gnustep INTERFACE "$<${objcxx}:${define}>")
  endforeach()
  foreach(include IN ITEMS "${PROJECT_SOURCE_DIR}/sdk/objc/compat" ${includes})
    target_include_directories(vexo_gnustep SYSTEM INTERFACE "$<${objcxx}:${include}>")
  endforeach()
  foreach(option IN ITEMS -fobjc-runtime=gcc -fblocks
                          -fconstant-string-class=NSConstantString -fobjc-exceptions)
    target_compile_options(vexo_gnustep INTERFACE "$<${objcxx}:${option}>")
  endforeach()
  target_compile_options(vexo_gnustep INTERFACE
    "$<${objcxx}:SHELL:-idirafter ${runtime_dir}>")
  # BlocksRuntime comes first: GNUstep base carries block functions of its
  # own (_Block_copy, _NSConcreteStackBlock) that do not copy clang's stack
  # blocks, and the first library loaded provides the symbols.
  target_link_libraries(vexo_gnustep INTERFACE
    "${VEXO_BLOCKS_RUNTIME}" "${VEXO_GNUSTEP_BASE}" "${VEXO_OBJC_RUNTIME}")
endfunction()
