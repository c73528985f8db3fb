# Checks that the engine's folders include downward only: no folder includes
# src/api, and every include names a folder of a lower layer than its own.
# Usage: cmake -DSRC=path/to/src -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# Bottom to top. api holds only the exports and is included by nothing.
set(layers model dd bridges verify failuredata formation cutsets quant report importance timedep uncertainty api)

# Upward includes still there, file and include: the page list read through
# the bridge, the failure-data lookup of marked events, and the event unavailabilities
# of the module search.
set(accepted
  "model/Pagelib.cpp -> bridges/Bridges.h"
  "model/Marks.cpp -> failuredata/Wfilelib.h"
  "cutsets/MODLIB.cpp -> quant/Q0LIB.h")

get_filename_component(SRC "${SRC}" ABSOLUTE)
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
if(NOT files)
  message(FATAL_ERROR "no sources under ${SRC}")
endif()
set(faults "")
set(seen "")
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
    if(to STREQUAL "ftengine" OR to STREQUAL folder)
      continue()
    endif()
    list(FIND layers ${to} low)
    set(arrow "${f} -> ${inc}")
    if(to STREQUAL "api")
      list(APPEND faults "${arrow}: nothing includes src/api")
    elseif(low LESS 0)
      list(APPEND faults "${arrow}: unknown folder")
    elseif(low GREATER own)
      if(arrow IN_LIST accepted)
        list(APPEND seen "${arrow}")
      else()
        list(APPEND faults "${arrow}: ${to} lies above ${folder}")
      endif()
    endif()
  endforeach()
endforeach()
foreach(a IN LISTS accepted)
  if(NOT a IN_LIST seen)
    message(STATUS "no longer there, to be dropped from the accepted list: ${a}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the layers:\n  ${text}")
endif()
