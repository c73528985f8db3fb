# Checks that the engine's folders include downward only: no folder includes
# src/api, and every include names a folder of a lower layer than its own.
# Usage: cmake -DSRC=path/to/src -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# Bottom to top. api holds only the exports and is included by nothing; whole
# is the capacity-free library beside the editor's floors. A layer named here
# need not have a folder yet.
set(layers model bridges failuredata verify formation dd cutsets quant report importance timedep
    uncertainty whole api)

get_filename_component(SRC "${SRC}" ABSOLUTE)
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
if(NOT files)
  message(FATAL_ERROR "no sources under ${SRC}")
endif()
set(faults "")
foreach(f IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${f}")
  list(FIND layers ${folder} own)
  if(own LESS 0)
    list(APPEND faults "src/${folder} has no place in the layer order of tests/check_layers.cmake")
    continue()
  endif()
  file(STRINGS ${SRC}/${f} incs REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS incs)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" inc "${line}")
    if(NOT inc MATCHES "^([^/]+)/")
      continue()
    endif()
    set(to ${CMAKE_MATCH_1})
    if(to STREQUAL "ftengine" OR to STREQUAL "ftwhole" OR to STREQUAL folder)
      continue()
    endif()
    list(FIND layers ${to} low)
    set(arrow "${f} -> ${inc}")
    if(to STREQUAL "api")
      list(APPEND faults "${arrow}: nothing includes src/api")
    elseif(low LESS 0)
      list(APPEND faults "${arrow}: unknown folder")
    elseif(low GREATER own)
      list(APPEND faults "${arrow}: ${to} lies above ${folder}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the layers:\n  ${text}")
endif()
