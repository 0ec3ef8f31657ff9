# Runs orsolin-sim once and checks its exit code and what it printed.
# Inputs: SIM, ARGS (separated by "|"), CODE (the expected exit code), and optionally
# STDOUT and STDERR (regular expressions that must match) and NOT_STDOUT (one
# that must not).
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${SIM} ${args}
                RESULT_VARIABLE code
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT code STREQUAL CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${CODE}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "stdout does not match \"${STDOUT}\":\n${out}")
endif()
if(DEFINED NOT_STDOUT AND out MATCHES "${NOT_STDOUT}")
  message(FATAL_ERROR "stdout matches \"${NOT_STDOUT}\":\n${out}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "stderr does not match \"${STDERR}\":\n${err}")
endif()
