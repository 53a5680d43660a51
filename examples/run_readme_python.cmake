# Runs the Python block of the README's section on the C interface, as a reader would save and run
# it, against the library just built: it must print the document's Markdown and exit 0, and on a
# failing call print the error and exit 1 (never crash the interpreter).
# Arguments: README, PYTHON, LIBDIR (the folder of libquarn.so.0), DOCUMENT, MISSING, WORK.
file(READ ${README} readme)
string(FIND "${readme}" "## The C interface in brief" section)
if(section EQUAL -1)
  message(FATAL_ERROR "README.md has no section on the C interface")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(FIND "${readme}" "```python\n" open)
if(open EQUAL -1)
  message(FATAL_ERROR "the README's section on the C interface has no Python block")
endif()
math(EXPR open "${open} + 10")
string(SUBSTRING "${readme}" ${open} -1 block)
string(FIND "${block}" "```" close)
string(SUBSTRING "${block}" 0 ${close} block)
file(WRITE ${WORK}/readme_block.py "${block}")

function(run_block document)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${LIBDIR} ${PYTHON} ${WORK}/readme_block.py ${document}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run_block(${DOCUMENT})
if(NOT rc STREQUAL "0" OR NOT out MATCHES "^# " OR NOT err STREQUAL "")
  message(FATAL_ERROR "the README's Python block on ${DOCUMENT}: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
endif()
run_block(${MISSING})
if(NOT rc STREQUAL "1" OR NOT err MATCHES "^quarn_parse_file failed: I/O error: No such file or directory")
  message(FATAL_ERROR "the README's Python block on ${MISSING}: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
endif()
message(STATUS "the README's Python block printed ${DOCUMENT} and reported the missing file")
