# Helpers that make the project's targets.
#
# vexo_library(<name> [DIR <folder>] [LABEL <label>] [DEPS <targets>...]
#              [EXCLUDE <subfolders>...])
#   A static library of every .cc (and .c, and Objective-C++ .mm) file below <folder> (default: the
#   current folder), except those below the EXCLUDE subfolders (which are
#   libraries of their own, with their own tests). The library becomes part of the framework. When the mirror
#   folder tests/<path of folder> holds *_test.cc (or *_test.mm) files, a test executable
#   <name>_tests is made from every .cc and .mm file there, linked with the library and
#   GoogleTest, and its tests carry the label of the top-level area (or
#   <label> when given) and what cmake/VexoTestResources.cmake gives them.
#
# vexo_add_framework()
#   The shared library CorvaneRTC made of every vexo_library; with
#   VEXO_USE_SHARED_INTERNAL also vexo_internal, the same objects in a shared
#   library that exports everything, for the tree's own programs.
#
# vexo_link_shared_internal()
#   With VEXO_USE_SHARED_INTERNAL, puts vexo_internal first on the link line
#   of every program of the tree that links an area library (directly or
#   through another library) and not the framework. Every symbol of the
#   areas is then found in vexo_internal, so the linker takes nothing from
#   the area archives and each program stays small. Called once at the end
#   of the top-level CMakeLists.txt, when every target exists.

add_library(vexo_build_flags INTERFACE)
target_include_directories(vexo_build_flags INTERFACE
  "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/include")
target_compile_options(vexo_build_flags INTERFACE
  -Wall -Wextra $<$<BOOL:${VEXO_WERROR}>:-Werror>)
target_compile_definitions(vexo_build_flags INTERFACE VEXO_RTC_BUILDING_LIBRARY)
target_link_libraries(vexo_build_flags INTERFACE Threads::Threads)

set_property(GLOBAL PROPERTY VEXO_LIBRARIES "")

function(vexo_library name)
  cmake_parse_arguments(ARG "" "DIR;LABEL" "DEPS;EXCLUDE" ${ARGN})
  if(ARG_DIR)
    set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}")
  else()
    set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cc" "${dir}/*.c" "${dir}/*.mm")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${dir}/${excluded}/")
  endforeach()
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
  string(REGEX REPLACE "/.*" "" area "${rel}")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC vexo_build_flags ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY VEXO_LIBRARIES ${name})
    set_property(TARGET ${name} PROPERTY VEXO_AREA "${area}")
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vexo_build_flags ${ARG_DEPS})
  endif()

  if(ARG_LABEL)
    set(area "${ARG_LABEL}")
  endif()
  set(test_dir "${PROJECT_SOURCE_DIR}/tests/${rel}")
  if(VEXO_BUILD_TESTS AND EXISTS "${test_dir}")
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${test_dir}/*.cc" "${test_dir}/*.mm")
    foreach(excluded IN LISTS ARG_EXCLUDE)
      list(FILTER test_sources EXCLUDE REGEX "^${test_dir}/${excluded}/")
    endforeach()
    set(has_test FALSE)
    foreach(src IN LISTS test_sources)
      if(src MATCHES "_test\\.(cc|mm)$")
        set(has_test TRUE)
      endif()
    endforeach()
    if(has_test)
      add_executable(${name}_tests ${test_sources})
      target_link_libraries(${name}_tests PRIVATE ${name} GTest::gmock GTest::gtest_main)
      if(NOT VEXO_OPTIMIZE_TESTS)
        target_compile_options(${name}_tests PRIVATE -O0)
      endif()
      if(VEXO_PCH)
        target_precompile_headers(${name}_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
      endif()
      target_compile_definitions(${name}_tests PRIVATE
        VEXO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
      vexo_discover_tests(${name}_tests LABEL "${area}" TIMEOUT 300)
    endif()
  endif()
endfunction()

function(vexo_add_framework)
  get_property(libs GLOBAL PROPERTY VEXO_LIBRARIES)
  set(stub "${PROJECT_BINARY_DIR}/corvane_rtc_framework.cc")
  file(WRITE "${stub}.in" "// The framework is made of the area libraries linked whole.\n")
  configure_file("${stub}.in" "${stub}" COPYONLY)
  # The framework is made of the object files of every area library, so each
  # object is in it exactly once; the area libraries are linked after them only
  # to bring their external dependencies along (nothing is left to take from them).
  set(objects "")
  foreach(lib IN LISTS libs)
    list(APPEND objects "$<TARGET_OBJECTS:${lib}>")
  endforeach()
  add_library(CorvaneRTC SHARED "${stub}" ${objects})
  target_link_libraries(CorvaneRTC PRIVATE vexo_build_flags ${libs})
  target_link_options(CorvaneRTC PRIVATE -Wl,--no-undefined)
  set(version_script "${PROJECT_BINARY_DIR}/corvane_rtc.map")
  if(VEXO_USE_SHARED_INTERNAL)
    vexo_write_version_script("${version_script}" C_ONLY)
  else()
    vexo_write_version_script("${version_script}")
  endif()
  target_link_options(CorvaneRTC PRIVATE "-Wl,--version-script=${version_script}")
  set_property(TARGET CorvaneRTC APPEND PROPERTY LINK_DEPENDS "${version_script}")
  target_include_directories(CorvaneRTC INTERFACE
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>" "$<INSTALL_INTERFACE:include>")
  set_target_properties(CorvaneRTC PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  if(VEXO_BUILD_TESTS)
    # The library exports only the public API.
    add_test(NAME framework_exports_only_public_api
      COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/framework/check_exports.py"
              "$<TARGET_FILE:CorvaneRTC>" "${PROJECT_SOURCE_DIR}/include/vexortc")
    set_tests_properties(framework_exports_only_public_api PROPERTIES LABELS framework)
    # The area libraries use only symbols of the areas their rows of the
    # README's Layout table name.
    set(area_lines "")
    foreach(lib IN LISTS libs)
      get_target_property(lib_area ${lib} VEXO_AREA)
      string(APPEND area_lines "$<TARGET_FILE:${lib}> ${lib_area}\n")
    endforeach()
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/vexo_area_libraries.txt"
         CONTENT "${area_lines}")
    add_test(NAME framework_area_links
      COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/framework/check_area_links.py"
              "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/vexo_area_libraries.txt")
    set_tests_properties(framework_area_links PROPERTIES LABELS framework)
  endif()
  if(VEXO_USE_SHARED_INTERNAL)
    add_library(vexo_internal SHARED "${stub}" ${objects})
    target_link_libraries(vexo_internal PRIVATE vexo_build_flags ${libs})
    target_link_options(vexo_internal PRIVATE -Wl,--no-undefined)
  endif()
  # Everything the framework is made of, for benchmarks that call internals.
  add_library(vexo_all INTERFACE)
  target_link_libraries(vexo_all INTERFACE ${libs})
endfunction()

# The targets defined in <dir> and the folders below it.
function(vexo_targets_below dir out_var)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vexo_targets_below("${sub}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out_var} "${targets}" PARENT_SCOPE)
endfunction()

# Sets <out-var> to "area" when <target> reaches an area library through its
# link libraries, to "framework" when it reaches CorvaneRTC, else to "".
function(vexo_link_reach target out_var)
  get_property(areas GLOBAL PROPERTY VEXO_LIBRARIES)
  set(pending "${target}")
  set(seen "")
  set(reach "")
  while(pending)
    list(POP_FRONT pending item)
    if(item IN_LIST seen OR NOT TARGET "${item}")
      continue()
    endif()
    list(APPEND seen "${item}")
    if(item STREQUAL "CorvaneRTC")
      set(reach "framework")
      break()
    endif()
    if(item IN_LIST areas)
      set(reach "area")
    endif()
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      list(APPEND pending "${aliased}")
      continue()
    endif()
    get_target_property(type "${item}" TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct "${item}" LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface "${item}" INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    foreach(link IN LISTS links)
      # $<LINK_ONLY:x> and the like: the target name inside.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
      list(APPEND pending "${link}")
    endforeach()
  endwhile()
  set(${out_var} "${reach}" PARENT_SCOPE)
endfunction()

function(vexo_link_shared_internal)
  if(NOT VEXO_USE_SHARED_INTERNAL)
    return()
  endif()
  # vexo_internal holds the Objective-C API, so every program that links it
  # loads the Objective-C runtime, whose class tables are never freed; under
  # AddressSanitizer each such program would fail at exit (gtest's listing of
  # the tests too). They get LeakSanitizer's built-in suppressions from the
  # file the framework installs for applications (weak: a program that
  # defines its own keeps it).
  set(extra "")
  if(VEXO_SANITIZE)
    file(STRINGS "${PROJECT_SOURCE_DIR}/sdk/objc/lsan_suppressions.txt" entries
         REGEX "^leak:")
    string(JOIN "\\n" joined ${entries})
    set(source "${PROJECT_BINARY_DIR}/vexo_lsan_suppressions.cc")
    file(CONFIGURE OUTPUT "${source}" CONTENT
"// Generated from sdk/objc/lsan_suppressions.txt by cmake/VexoTargets.cmake.
extern \"C\" __attribute__((weak, visibility(\"default\"))) const char*
__lsan_default_suppressions() {
  return \"${joined}\\n\";
}
" @ONLY)
    add_library(vexo_lsan_suppressions OBJECT "${source}")
    set(extra vexo_lsan_suppressions)
  endif()
  vexo_targets_below("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type "${target}" TYPE)
    if(NOT type STREQUAL "EXECUTABLE" AND NOT type STREQUAL "MODULE_LIBRARY"
       AND NOT type STREQUAL "SHARED_LIBRARY")
      continue()
    endif()
    if(target STREQUAL "CorvaneRTC" OR target STREQUAL "vexo_internal")
      continue()
    endif()
    vexo_link_reach("${target}" reach)
    if(reach STREQUAL "area")
      get_target_property(links "${target}" LINK_LIBRARIES)
      if(NOT links)
        set(links "")
      endif()
      set_property(TARGET "${target}" PROPERTY LINK_LIBRARIES
                   ${extra} vexo_internal ${links})
    endif()
  endforeach()
endfunction()
