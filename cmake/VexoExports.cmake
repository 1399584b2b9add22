# The framework's exported surface: the C functions that include/vexortc/ marks
# with VEXO_RTC_API, and the types of the vexortc namespace. Everything else,
# including the weak std:: template instantiations that libstdc++'s headers
# give default visibility, stays local through a linker version script
# generated from the public headers.

# vexo_public_c_exports(<out-var>): the names of the C functions declared with
# VEXO_RTC_API in include/vexortc/*.h.
function(vexo_public_c_exports out_var)
  file(GLOB headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/include/vexortc/*.h")
  set(names "")
  foreach(header IN LISTS headers)
    file(READ "${header}" text)
    string(REGEX MATCHALL "VEXO_RTC_API[^;{}#(]*\\(" decls "${text}")
    foreach(decl IN LISTS decls)
      if(decl MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t\r\n]*\\($")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name MATCHES "^__")
          list(APPEND names "${name}")
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# vexo_public_objc_classes(<out-var>): the Objective-C classes the public
# Objective-C headers include/vexortc/objc/*.h declare with @interface. An
# application links them through the symbols __objc_class_name_<class> of
# GCC's Objective-C runtime, so those are exported too.
function(vexo_public_objc_classes out_var)
  file(GLOB headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/include/vexortc/objc/*.h")
  set(names "")
  foreach(header IN LISTS headers)
    file(READ "${header}" text)
    string(REGEX MATCHALL "\n@interface[ \t]+[A-Za-z_][A-Za-z0-9_]*" decls "${text}")
    foreach(decl IN LISTS decls)
      if(decl MATCHES "([A-Za-z_][A-Za-z0-9_]*)$")
        list(APPEND names "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# vexo_public_api_classes(<out-var>): the classes the public headers mark
# VEXO_RTC_API (their destructors, vtables and type information live in the
# framework, so an application takes them from it).
function(vexo_public_api_classes out_var)
  file(GLOB headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/include/vexortc/*.h")
  set(names "")
  foreach(header IN LISTS headers)
    file(READ "${header}" text)
    string(REGEX MATCHALL "(class|struct)[ \t]+VEXO_RTC_API[ \t]+[A-Za-z_][A-Za-z0-9_]*" decls "${text}")
    foreach(decl IN LISTS decls)
      if(decl MATCHES "([A-Za-z_][A-Za-z0-9_]*)$")
        list(APPEND names "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# vexo_write_version_script(<file> [C_ONLY]): writes the version script for
# the names above. The vexortc patterns let out only what the headers give
# default visibility (the objects are compiled with hidden visibility);
# C_ONLY leaves them out, for objects compiled with default visibility
# (VEXO_USE_SHARED_INTERNAL), where they would let out every type and inline
# function of the namespace: the C functions and the classes the headers mark
# VEXO_RTC_API are then what a normal tree's library exports.
function(vexo_write_version_script file)
  cmake_parse_arguments(ARG "C_ONLY" "" "" ${ARGN})
  vexo_public_c_exports(names)
  set(text "/* Generated from include/vexortc/ by cmake/VexoExports.cmake. */\n{\n  global:\n")
  if(NOT ARG_C_ONLY)
    string(APPEND text "    extern \"C++\" {\n      \"vexortc::*\";\n")
    foreach(prefix "typeinfo for" "typeinfo name for" "vtable for" "VTT for")
      string(APPEND text "      \"${prefix} vexortc::*\";\n")
    endforeach()
    string(APPEND text "    };\n")
  else()
    vexo_public_api_classes(api_classes)
    if(api_classes)
      string(APPEND text "    extern \"C++\" {\n")
      foreach(class IN LISTS api_classes)
        foreach(prefix "" "typeinfo for " "typeinfo name for " "vtable for ")
          if(prefix STREQUAL "")
            string(APPEND text "      \"vexortc::${class}::*\";\n")
          else()
            string(APPEND text "      \"${prefix}vexortc::${class}\";\n")
          endif()
        endforeach()
      endforeach()
      string(APPEND text "    };\n")
    endif()
  endif()
  foreach(name IN LISTS names)
    string(APPEND text "    ${name};\n")
  endforeach()
  vexo_public_objc_classes(classes)
  foreach(class IN LISTS classes)
    string(APPEND text "    __objc_class_name_${class};\n")
  endforeach()
  string(APPEND text "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()
