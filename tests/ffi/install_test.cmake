# Installs the build tree to a fresh prefix, then builds and runs a small host against it twice:
# through find_package(quarn) and through pkg-config.
# Arguments: BUILD_DIR, WORK_DIR, CONSUMER_DIR, C_COMPILER, GENERATOR.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/quarn.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# Only the 22 functions of the C interface leave the shared library.
file(GLOB_RECURSE libs ${prefix}/*/libquarn.so)
run(nm -D --defined-only ${libs})
string(REGEX MATCHALL "[^\n]+" lines "${run_output}")
set(exported 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES " quarn_[a-z_]+$")
    message(FATAL_ERROR "unexpected exported symbol: ${line}")
  endif()
  math(EXPR exported "${exported} + 1")
endforeach()
if(NOT exported EQUAL 22)
  message(FATAL_ERROR "expected 22 exported functions, found ${exported}")
endif()

# find_package
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer)
if(NOT run_output MATCHES "quarn 0.23.0")
  message(FATAL_ERROR "unexpected output: ${run_output}")
endif()

# pkg-config
file(GLOB_RECURSE pc_files ${prefix}/*/quarn.pc)
list(LENGTH pc_files n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one quarn.pc, found: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs quarn)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c99 -o ${WORK_DIR}/pc-consumer ${CONSUMER_DIR}/main.c ${flags})
get_filename_component(libdir ${pc_dir} DIRECTORY)
set(ENV{LD_LIBRARY_PATH} ${libdir})
run(${WORK_DIR}/pc-consumer)
if(NOT run_output MATCHES "quarn 0.23.0")
  message(FATAL_ERROR "unexpected output: ${run_output}")
endif()
