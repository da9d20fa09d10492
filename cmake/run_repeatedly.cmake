# Runs PROGRAM (through EMULATOR, if given) TIMES times. A run fails if it
# exits with a status other than 0, takes longer than TIMEOUT seconds, or
# prints a sanitizer report: a report from another thread may lose the race
# against the exit status of a process that is already exiting.
foreach(run RANGE 1 ${TIMES})
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err TIMEOUT ${TIMEOUT})
  if(NOT status EQUAL 0 OR err MATCHES "Sanitizer|runtime error")
    message(FATAL_ERROR "run ${run} of ${TIMES}: status ${status}\n${out}\n${err}")
  endif()
endforeach()
message(STATUS "${TIMES} runs passed")
