# Runs the HRIR table generator and fails when its output differs from the
# checked-in table.
if(NOT EXISTS "${SOFA}")
  message(FATAL_ERROR "${SOFA} missing: install the Debian package libmysofa1 "
                      "(bash scripts/install_deps.sh)")
endif()
execute_process(COMMAND "${GENERATOR}" "${SOFA}" "${OUTPUT}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "hrir_table_generator failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}" "${CHECKED_IN}"
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${CHECKED_IN} differs from the generator's output "
                      "${OUTPUT}: regenerate it with hrir_table_generator")
endif()
