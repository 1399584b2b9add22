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

# vexo_write_version_script(<file> [C_ONLY]): writes the version script for
# the names above. The vexortc patterns let out only what the headers give
# default visibility (the objects are compiled with hidden visibility);
# C_ONLY leaves them out, for objects compiled with default visibility
# (VEXO_USE_SHARED_INTERNAL), where they would let out every type and inline
# function of the namespace: the C functions alone are then what a normal
# tree's library exports.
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
  endif()
  foreach(name IN LISTS names)
    string(APPEND text "    ${name};\n")
  endforeach()
  string(APPEND text "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()
