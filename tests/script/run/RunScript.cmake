# Runs one script with kvs-run and compares its console lines (and, for a failing script, its error) with the files
# beside it: NAME.out for stdout, NAME.err for stderr when the script is expected to fail.
execute_process(COMMAND ${RUNNER} --encoding utf8 --frames 200 ${ROOT} ${NAME}.kvs
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${ROOT}/${NAME}.out expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "stdout differs.\n--- expected\n${expected}--- got\n${out}--- stderr\n${err}")
endif()
if(EXISTS ${ROOT}/${NAME}.err)
  file(READ ${ROOT}/${NAME}.err expected_err)
  if(NOT rc EQUAL 1 OR NOT err STREQUAL expected_err)
    message(FATAL_ERROR "expected exit 1 and the error text.\n--- expected\n${expected_err}--- got (exit ${rc})\n${err}")
  endif()
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit ${rc}\n${err}")
endif()
