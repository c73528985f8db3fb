# Checks the export and import tables of ftengine.dll: exactly the exports
# listed, undecorated, each with its fixed ordinal; imports of system DLLs only.
# cmake -DOBJDUMP=... -DDLL=... -DFULL_DEF=... -DEXPECTED=... -P check_dll_tables.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsDll.cmake)

set(system_dlls kernel32.dll msvcrt.dll)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed (${rc})")
endif()

ft_listed_ordinals(${FULL_DEF} ${EXPECTED} names ords)
set(expected "")
foreach(name ord IN ZIP_LISTS names ords)
  list(APPEND expected "${ord} ${name}")
endforeach()
list(LENGTH expected nexpected)

# Export names with their ordinals: "[Ordinal/Name Pointer] Table" lists
# "[ index] name" with ordinal = index + base.
if(NOT dump MATCHES "Ordinal Base ([0-9]+)")
  message(FATAL_ERROR "${DLL}: no export table")
endif()
set(base ${CMAKE_MATCH_1})
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)" m "${dump}")
string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
set(found "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" m "${row}")
  math(EXPR ord "${CMAKE_MATCH_1} + ${base}")
  string(STRIP "${CMAKE_MATCH_2}" name)
  list(APPEND found "${ord} ${name}")
endforeach()

# Every ordinal of the address table must carry one of those names.
string(REGEX MATCH "Export Address Table -- Ordinal Base[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" m "${dump}")
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\]" addr "${CMAKE_MATCH_1}")
list(LENGTH addr naddr)

list(SORT expected COMPARE NATURAL)
list(SORT found COMPARE NATURAL)
set(errors "")
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " e "${expected}")
  string(REPLACE ";" "\n  " f "${found}")
  string(APPEND errors "export table differs\n expected (ordinal name):\n  ${e}\n found:\n  ${f}\n")
endif()
if(NOT naddr EQUAL nexpected)
  string(APPEND errors "export address table holds ${naddr} entries, expected ${nexpected}\n")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(dlls "")
foreach(i IN LISTS imports)
  string(REGEX REPLACE "DLL Name: " "" d "${i}")
  string(STRIP "${d}" d)
  list(APPEND dlls ${d})
  string(TOLOWER "${d}" dl)
  if(NOT dl IN_LIST system_dlls)
    string(APPEND errors "imports ${d}, which is not a system DLL\n")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "${DLL}:\n${errors}")
endif()
string(REPLACE ";" ", " dlls "${dlls}")
message(STATUS "${DLL}: ${nexpected} exports with their ordinals; imports ${dlls}")
