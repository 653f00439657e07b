cmake_minimum_required(VERSION 3.25)
# The include-order check run on a small tree with known faults: it must fail and name each
# faulty include by file and line, and only those.
execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_CURRENT_LIST_DIR}/bad/src
                        -P ${CMAKE_CURRENT_LIST_DIR}/include_order.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes against the order:\n${out}")
endif()
set(expected
    "src/platform/keys.cpp:1: platform may not include board"
    "src/state/state.h:2: state may not include ui"
    "src/ui/box.cpp:4: ui may not include ops"
    "src/board/sim.h:2: board may not include terminal"
    "src/ops/erase.cpp:1: ops may not include board"
    "src/ops/erase.cpp:3: an include without its folder"
    "src/platform/io.cpp:1: a project header in angle brackets"
    "src/platform/io.cpp:2: an include path with ..")
foreach(e ${expected})
  string(FIND "${out}" "${e}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the check did not name \"${e}\":\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "src/[a-z/_.]+:[0-9]+:" named "${out}")
list(LENGTH named count)
list(LENGTH expected want)
if(NOT count EQUAL want)
  message(FATAL_ERROR "the check named ${count} includes, not the ${want} faulty ones:\n${out}")
endif()
