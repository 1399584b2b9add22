# Install rules of the framework: the shared library, the public headers, the
# example sources, an exported CMake package CorvaneRTC (imported target
# CorvaneRTC::CorvaneRTC, with a version file) and CorvaneRTC.pc for
# pkg-config. Both package files find everything relative to their own place,
# so an installed tree can be moved.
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

install(EXPORT CorvaneRTCTargets NAMESPACE CorvaneRTC::
  DESTINATION "${VEXO_INSTALL_CMAKEDIR}")
set(config_in "${PROJECT_BINARY_DIR}/CorvaneRTCConfig.cmake.in")
file(WRITE "${config_in}" [=[
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/CorvaneRTCTargets.cmake")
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
