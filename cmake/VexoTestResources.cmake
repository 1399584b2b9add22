# What the tests need of the machine, in one table, so that `ctest -j<N>`
# is correct whatever N and the number of cores.
#
# Every test is independent of every other one by construction: ports come
# from the kernel (bind to port 0), namespaces, folders and servers (Xvfb
# -displayfd, PulseAudio on its own socket, squid, dante, coturn, openssl)
# are made per process and removed at the end. What remains is listed here:
#   PROCESSORS     tests that run real-time media or real network timers
#                  for many seconds; CTest reserves that many cores for one
#                  such test (under a lower -j it runs alone).
#   RESOURCE_LOCK  tests that share something of the machine that cannot be
#                  made per process; tests naming the same lock never run at
#                  the same time.
#
# The file is read twice: at configure time (the functions below) and by
# CTest, after each test program's tests are discovered, to give the
# discovered tests their properties.
#
# Rows: <regular expression over the full test name> <lock or -> <processors>
set(VEXO_TEST_RESOURCE_TABLE
  # Whole engines in real time (two engines, the service and the pumps,
  # each with threads of its own, coding and decoding media against the
  # clock): three processors each, so that `ctest -jN` runs at most N/3 of
  # them at once and one at a time on a machine of two or three cores, where
  # more of them beside each other starve their real-time threads. The
  # service-only tests of the e2e label count one.
  "^(Call|ImpairedCall)[A-Za-z]*Test\\."          -            3
  "^[A-Za-z/]*ImpairedCall[A-Za-z]*Test\\."       -            3
  "^EngineRoomTest\\."                            -            3
  "^NetworkDetectionTest\\."                      -            3
  "^TranscodingRoomTest\\."                       -            3
  "^RoomMediaBridgeTest\\."                       -            3
  "^GameEnginesTest\\."                           -            3
  "^GameVoiceEnginesTest\\."                      -            3
  "^EngineKitServiceTest\\."                      -            3
  "^SampleCall\\."                                -            3
  "^FirstFrameTracesTest\\."                      -            3
  # Tones played and recorded in real time through a PulseAudio daemon of
  # the test's own.
  "^PulseHalTest\\."                              -            2
  # Our audio engine and media engine encoding in real time into aiortc's
  # decoders.
  "^NBRPeerConnectionAiortcSendTest\\."           -            2
)

# Tests against real peers that other people wrote (coturn, aiortc,
# Chromium): they also carry the label interop, so that
# `ctest -L interop` runs them together. One regular expression over the
# full test name per entry.
set(VEXO_TEST_INTEROP_PATTERNS
  "^TurnFallbackPeerTest\\."
  "^TurnPortPeerTest\\."
  "^TurnPortTlsPeerTest\\."
  "^[A-Za-z]*/TurnPortPeerTest\\."
  "^NBRPeerConnectionAiortcStatsTest\\."
  "^NBRPeerConnectionAiortcSendTest\\."
  "^NBRPeerConnectionSctpAiortcTest\\."
  "^AiortcPeerTest\\."
)

# Gives each test named in ARGN the properties of the rows that match it:
# every matching lock, and the largest processor count.
function(vexo_apply_test_resources)
  list(LENGTH VEXO_TEST_RESOURCE_TABLE length)
  math(EXPR last "${length} - 1")
  foreach(test IN LISTS ARGN)
    set(locks "")
    set(processors 1)
    foreach(i RANGE 0 ${last} 3)
      list(GET VEXO_TEST_RESOURCE_TABLE ${i} pattern)
      if(test MATCHES "${pattern}")
        math(EXPR lock_at "${i} + 1")
        math(EXPR count_at "${i} + 2")
        list(GET VEXO_TEST_RESOURCE_TABLE ${lock_at} lock)
        list(GET VEXO_TEST_RESOURCE_TABLE ${count_at} count)
        if(NOT lock STREQUAL "-")
          list(APPEND locks "${lock}")
        endif()
        if(count GREATER processors)
          set(processors ${count})
        endif()
      endif()
    endforeach()
    if(locks)
      set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK "${locks}")
    endif()
    if(processors GREATER 1)
      set_tests_properties("${test}" PROPERTIES PROCESSORS ${processors})
    endif()
    foreach(pattern IN LISTS VEXO_TEST_INTEROP_PATTERNS)
      if(test MATCHES "${pattern}")
        set_tests_properties("${test}" PROPERTIES
          LABELS "${VEXO_TEST_LABEL};interop")
        break()
      endif()
    endforeach()
    # Each test has a home folder of its own: the persistent cache's default
    # store lies under HOME and carries values to the next process, which
    # must not be another test. The store begins empty at every run.
    if(VEXO_TEST_HOME)
      # Test names (parameterised ones above all) can be longer than a
      # file name may be.
      string(MD5 home_name "${test}")
      set(home "${VEXO_TEST_HOME}/${home_name}")
      file(REMOVE_RECURSE "${home}/.vexortc/user_defaults")
      file(MAKE_DIRECTORY "${home}")
      set_tests_properties("${test}" PROPERTIES ENVIRONMENT "HOME=${home}")
    endif()
  endforeach()
endfunction()

# vexo_discover_tests(<target> LABEL <label> TIMEOUT <seconds>)
#   Registers the GoogleTest tests of <target> (discovered when CTest runs)
#   with the label and timeout, and the table's properties.
function(vexo_discover_tests target)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "" ${ARGN})
  # Listing the tests of a large sanitizer build on a busy machine takes
  # more than the default five seconds.
  # Engines a test creates keep their log files in the build tree, not in
  # the user's home folder (tests that look at HOME set their own).
  set(test_home "${PROJECT_BINARY_DIR}/test_home")
  file(MAKE_DIRECTORY "${test_home}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_LIST ${target}_TESTS
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "HOME=${test_home}")
  # Read after the discovery's own include file of this folder (the order
  # of TEST_INCLUDE_FILES), when ${target}_TESTS holds the test names.
  set(resources "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cmake")
  file(WRITE "${resources}"
    "set(VEXO_TEST_HOME \"${test_home}\")\n"
    "set(VEXO_TEST_LABEL \"${ARG_LABEL}\")\n"
    "include(\"${PROJECT_SOURCE_DIR}/cmake/VexoTestResources.cmake\")\n"
    "vexo_apply_test_resources(\${${target}_TESTS})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${resources}")
endfunction()
