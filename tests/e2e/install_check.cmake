# Installs the build to a temporary prefix and runs an example with the installed program from an
# unrelated directory, as a new user without kelpo.ini: the program must find its library itself.
# Arguments: -DBUILD_DIR=<build tree> -DSOURCE_DIR=<source tree> -DWORK_DIR=<scratch folder>
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/home ${WORK_DIR}/job)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(installed bin/qubrex share/qubrex/LibKelpo/kelpo.tab share/qubrex/LibKelpo/WAVEF)
  if(NOT EXISTS ${WORK_DIR}/prefix/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
file(COPY ${SOURCE_DIR}/examples/stat.inp ${SOURCE_DIR}/examples/water.par
     DESTINATION ${WORK_DIR}/job)
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK_DIR}/home ${WORK_DIR}/prefix/bin/qubrex stat.inp
                WORKING_DIRECTORY ${WORK_DIR}/job RESULT_VARIABLE status OUTPUT_VARIABLE console
                ERROR_VARIABLE console INPUT_FILE /dev/null)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK_DIR}/job/water_tot.cube)
  message(FATAL_ERROR "the installed program did not run the example (status ${status}):\n${console}")
endif()
file(READ ${WORK_DIR}/job/qubrex.check check)
string(FIND "${check}" "OPENED WAVE FILE :  ${WORK_DIR}/prefix/share/qubrex/LibKelpo/WAVEF" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the wave functions were not taken from the installed library")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
