# Windows DLL support: writes the module definition of ftengine.dll for the
# exports the sources define, keeping each export's fixed ordinal.

# The names of an exports list, one export a line as "ordinal name" (or just
# "name"); '#' starts a comment. Names and ordinals ("-" when absent) as two
# parallel lists.
function(ft_read_exports list_file names_var ords_var)
  file(STRINGS ${list_file} lines)
  set(names "")
  set(ords "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    if(line MATCHES "^[ \t]*([0-9]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
      list(APPEND ords ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
      list(APPEND ords "-")
    endif()
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${ords_var} ${ords} PARENT_SCOPE)
endfunction()

# The export lines "name @ordinal" of a .def (';' starts a comment), as two
# parallel lists.
function(ft_read_def def_file names_var ords_var)
  file(READ ${def_file} text)
  string(REGEX REPLACE ";[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+" entries "${text}")
  set(names "")
  set(ords "")
  foreach(e IN LISTS entries)
    string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)" m "${e}")
    list(APPEND names ${CMAKE_MATCH_1})
    list(APPEND ords ${CMAKE_MATCH_2})
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${ords_var} ${ords} PARENT_SCOPE)
endfunction()

# The names of an exports list, each checked against the full .def: known
# there, and with the same ordinal when the list gives one.
function(ft_check_exports full_def list_file names_var)
  ft_read_exports(${list_file} names ords)
  ft_read_def(${full_def} all_names all_ords)
  foreach(name ord IN ZIP_LISTS names ords)
    list(FIND all_names ${name} k)
    if(k LESS 0)
      message(FATAL_ERROR "${list_file}: export ${name} is not in ${full_def}")
    endif()
    list(GET all_ords ${k} def_ord)
    if(NOT ord STREQUAL "-" AND NOT ord EQUAL def_ord)
      message(FATAL_ERROR "${list_file}: ${name} has ordinal ${ord}, ${full_def} gives ${def_ord}")
    endif()
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
endfunction()

# ft_windows_def(<full .def> <exports list> <output .def>): the full table
# reduced to the exports listed, each with its ordinal from the full table.
# ft_listed_ordinals(<full .def> <exports list> <names var> <ords var>): the
# exports listed, in the order of the full table, with their ordinals.
function(ft_listed_ordinals full_def list_file names_var ords_var)
  ft_check_exports(${full_def} ${list_file} wanted)
  ft_read_def(${full_def} all_names all_ords)
  set(names "")
  set(ords "")
  foreach(name ord IN ZIP_LISTS all_names all_ords)
    if(name IN_LIST wanted)
      list(APPEND names ${name})
      list(APPEND ords ${ord})
    endif()
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${ords_var} ${ords} PARENT_SCOPE)
endfunction()

function(ft_windows_def full_def list_file out_def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${full_def} ${list_file})
  ft_listed_ordinals(${full_def} ${list_file} names ords)
  set(text "; ftengine.dll exports built from ${full_def}\nLIBRARY ftengine.dll\nEXPORTS\n")
  foreach(name ord IN ZIP_LISTS names ords)
    string(APPEND text "  ${name} @${ord}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out_def} CONTENT "${text}" @ONLY)
endfunction()
