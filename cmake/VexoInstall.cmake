# Install rules of the framework: the shared library, the public headers, the
# example sources, an exported CMake package CorvaneRTC (imported target
# CorvaneRTC::CorvaneRTC, with a version file) and CorvaneRTC.pc for
# pkg-config. Both package files find everything relative to their own place,
# so an installed tree can be moved. The build tree holds the CMake package
# too.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VEXO_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/CorvaneRTC")

install(TARGETS CorvaneRTC EXPORT CorvaneRTCTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/vexortc"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" FILES_MATCHING PATTERN "*.h")
install(FILES "${PROJECT_SOURCE_DIR}/examples/vexo_sample.cc"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/CorvaneRTC/examples")
install(FILES "${PROJECT_SOURCE_DIR}/examples/quickstart/quickstart.cc"
              "${PROJECT_SOURCE_DIR}/examples/quickstart/CMakeLists.txt"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/CorvaneRTC/examples/quickstart")
# What LeakSanitizer must not report in an application built with
# -fsanitize=address: the Objective-C runtime's class tables, which live as
# long as the process (docs/application_guide.md).
install(FILES "${PROJECT_SOURCE_DIR}/sdk/objc/lsan_suppressions.txt"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/CorvaneRTC")

install(FILES "${PROJECT_SOURCE_DIR}/examples/quickstart_objc/quickstart.m"
              "${PROJECT_SOURCE_DIR}/examples/quickstart_objc/CMakeLists.txt"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/CorvaneRTC/examples/quickstart_objc")

install(EXPORT CorvaneRTCTargets NAMESPACE CorvaneRTC::
  DESTINATION "${VEXO_INSTALL_CMAKEDIR}")

# The Objective-C API (include/vexortc/objc/): an application compiles its
# Objective-C against GNUstep base on GCC's runtime and links BlocksRuntime
# ahead of everything else (GNUstep base carries block functions of its own
# that do not copy clang's blocks; the first library loaded provides them).
# The system paths are those this framework was built with.
set(VEXO_OBJC_PACKAGE_OPTIONS -fobjc-runtime=gcc
    -fconstant-string-class=NSConstantString -fobjc-exceptions)
set(objc_defines "")
set(objc_includes "")
set(objc_runtime_dir "")
if(TARGET vexo_gnustep)
  get_property(objc_defines GLOBAL PROPERTY VEXO_OBJC_APP_DEFINES)
  get_property(objc_includes GLOBAL PROPERTY VEXO_OBJC_APP_INCLUDES)
  get_property(objc_runtime_dir GLOBAL PROPERTY VEXO_OBJC_APP_RUNTIME_DIR)
endif()
set(objc_config "")
if(TARGET vexo_gnustep)
  string(REPLACE ";" " " objc_options_text "${VEXO_OBJC_PACKAGE_OPTIONS}")
  string(REPLACE ";" " " objc_defines_text "${objc_defines}")
  string(REPLACE ";" "\" \"" objc_includes_text "${objc_includes}")
  set(objc_config "
# CorvaneRTC::ObjC: the flags of the Objective-C API (OBJC and OBJCXX
# sources only) and the libraries it needs, BlocksRuntime first.
if(NOT TARGET CorvaneRTC::ObjC)
  add_library(CorvaneRTC::ObjC INTERFACE IMPORTED)
  set(_vexo_objc \"$<COMPILE_LANGUAGE:OBJC,OBJCXX>\")
  set(_vexo_options \"\")
  foreach(_vexo_option ${objc_options_text} \"SHELL:-idirafter ${objc_runtime_dir}\")
    list(APPEND _vexo_options \"$<\${_vexo_objc}:\${_vexo_option}>\")
  endforeach()
  set(_vexo_defines \"\")
  foreach(_vexo_define ${objc_defines_text})
    list(APPEND _vexo_defines \"$<\${_vexo_objc}:\${_vexo_define}>\")
  endforeach()
  set_target_properties(CorvaneRTC::ObjC PROPERTIES
    INTERFACE_COMPILE_OPTIONS \"\${_vexo_options}\"
    INTERFACE_COMPILE_DEFINITIONS \"\${_vexo_defines}\"
    INTERFACE_INCLUDE_DIRECTORIES \"${objc_includes_text}\"
    INTERFACE_LINK_LIBRARIES \"-Wl,--push-state,--no-as-needed;${VEXO_BLOCKS_RUNTIME};-Wl,--pop-state;CorvaneRTC::CorvaneRTC;${VEXO_GNUSTEP_BASE};${VEXO_OBJC_RUNTIME}\")
  unset(_vexo_objc)
  unset(_vexo_options)
  unset(_vexo_defines)
endif()
")
endif()
set(config_in "${PROJECT_BINARY_DIR}/CorvaneRTCConfig.cmake.in")
file(WRITE "${config_in}" [=[
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/CorvaneRTCTargets.cmake")
]=] "${objc_config}" [=[
check_required_components(CorvaneRTC)
]=])
configure_package_config_file("${config_in}"
  "${PROJECT_BINARY_DIR}/CorvaneRTCConfig.cmake"
  INSTALL_DESTINATION "${VEXO_INSTALL_CMAKEDIR}")
# A 3.x framework serves every application built for 3.y with y <= x.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/CorvaneRTCConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/CorvaneRTCConfig.cmake"
              "${PROJECT_BINARY_DIR}/CorvaneRTCConfigVersion.cmake"
  DESTINATION "${VEXO_INSTALL_CMAKEDIR}")
# The same package for the build tree: find_package(CorvaneRTC) with this
# folder on CMAKE_PREFIX_PATH (or CorvaneRTC_DIR) finds the built library
# and the source tree's public headers (the Node.js add-on builds this way
# beside an installed prefix).
export(EXPORT CorvaneRTCTargets NAMESPACE CorvaneRTC::
  FILE "${PROJECT_BINARY_DIR}/CorvaneRTCTargets.cmake")

# pkg-config: the prefix is found from the .pc file's own folder.
file(RELATIVE_PATH pc_to_prefix
  "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
set(pc_file "${PROJECT_BINARY_DIR}/CorvaneRTC.pc")
file(WRITE "${pc_file}"
"prefix=\${pcfiledir}/${pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: CorvaneRTC
Description: Real-time audio and video communication SDK
Version: ${PROJECT_VERSION}
Libs: -L\${libdir} -lCorvaneRTC
Cflags: -I\${includedir}
")
install(FILES "${pc_file}" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# CorvaneRTC-ObjC.pc: the same for the Objective-C API (compile flags for
# Objective-C sources; BlocksRuntime linked first, kept when unused).
if(TARGET vexo_gnustep)
  set(objc_cflags "${VEXO_OBJC_PACKAGE_OPTIONS}")
  foreach(define IN LISTS objc_defines)
    list(APPEND objc_cflags "-D${define}")
  endforeach()
  foreach(include IN LISTS objc_includes)
    list(APPEND objc_cflags "-I${include}")
  endforeach()
  list(APPEND objc_cflags "-idirafter" "${objc_runtime_dir}")
  string(REPLACE ";" " " objc_cflags "${objc_cflags}")
  set(objc_pc_file "${PROJECT_BINARY_DIR}/CorvaneRTC-ObjC.pc")
  file(WRITE "${objc_pc_file}"
"prefix=\${pcfiledir}/${pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: CorvaneRTC-ObjC
Description: The Objective-C API of CorvaneRTC (GNUstep base, GCC's Objective-C runtime)
Version: ${PROJECT_VERSION}
Libs: -Wl,--push-state,--no-as-needed ${VEXO_BLOCKS_RUNTIME} -Wl,--pop-state -L\${libdir} -lCorvaneRTC ${VEXO_GNUSTEP_BASE} ${VEXO_OBJC_RUNTIME}
Cflags: -I\${includedir} ${objc_cflags}
")
  install(FILES "${objc_pc_file}" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()

if(VEXO_BUILD_TESTS)
  # An application's view: install, build the quick start against the
  # installed package both ways, and call the local test service with it.
  # A sanitizer build's library needs its runtime in the application too.
  set(quickstart_flags "")
  if(VEXO_SANITIZE)
    set(quickstart_flags "-fsanitize=address,undefined")
  elseif(VEXO_TSAN)
    set(quickstart_flags "-fsanitize=thread")
  endif()
  add_test(NAME framework_install_builds_quickstart
    COMMAND bash "${PROJECT_SOURCE_DIR}/tests/framework/install_quickstart_test.sh"
            "${PROJECT_BINARY_DIR}" "$<TARGET_FILE:corvane_test_service>"
            "${quickstart_flags}")
  set_tests_properties(framework_install_builds_quickstart PROPERTIES
    LABELS framework TIMEOUT 300)
endif()
