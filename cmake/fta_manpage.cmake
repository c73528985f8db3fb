# Writes the man page fta(1) from the help texts of fta itself: the main help,
# then each subcommand's help with its options as tagged paragraphs.
# Usage: cmake -DFTA=path/to/fta -DOUT=fta.1 -DVERSION=x.y -DDOCDIR=/usr/share/doc/fta -P fta_manpage.cmake
cmake_minimum_required(VERSION 3.25)

# The lines of `fta ARGS --help`, with brackets and semicolons kept out of
# CMake's list syntax (restored by ft_troff).
function(ft_help_lines out)
  execute_process(COMMAND ${FTA} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${FTA} ${ARGN} --help failed (${rc})")
  endif()
  string(REPLACE "[" "<lb>" text "${text}")
  string(REPLACE "]" "<rb>" text "${text}")
  string(REPLACE ";" "<sc>" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text as troff input: backslashes escaped, a leading dot or quote defused.
function(ft_troff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "<lb>" "[" text "${text}")
  string(REPLACE "<rb>" "]" text "${text}")
  string(REPLACE "<sc>" ";" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An option term such as "-q,--quiet" or "--order INT": names in bold with
# minus signs, the argument in italics.
function(ft_term out term)
  string(REGEX MATCH "^[^ ]+" names "${term}")
  string(LENGTH "${names}" n)
  string(SUBSTRING "${term}" ${n} -1 rest)
  string(STRIP "${rest}" rest)
  ft_troff(names "${names}")
  string(REPLACE "-" "\\-" names "${names}")
  string(REPLACE "," "\\fR, \\fB" names "${names}")
  set(t "\\fB${names}\\fR")
  if(rest)
    ft_troff(rest "${rest}")
    set(t "${t} \\fI${rest}\\fR")
  endif()
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

# The entries of the help sections ("Options:", "Positionals:",
# "Subcommands:") as .TP paragraphs; SECTIONS restricts which are taken.
function(ft_entries out lines)
  set(doc "")
  set(in_section FALSE)
  set(pending "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z ]+):$")
      set(in_section FALSE)
      if(CMAKE_MATCH_1 IN_LIST ARGN)
        set(in_section TRUE)
      endif()
    elseif(in_section AND line MATCHES "^  ([^ ].*)$")
      set(entry "${CMAKE_MATCH_1}")
      if(entry MATCHES "^([^ ]+( [^ ]+)*)   *(.*)$")
        set(term "${CMAKE_MATCH_1}")
        set(desc "${CMAKE_MATCH_3}")
      else()
        set(term "${entry}")
        set(desc "")
      endif()
      ft_term(term "${term}")
      ft_troff(desc "${desc}")
      string(APPEND doc ".TP\n${term}\n")
      if(desc)
        string(APPEND doc "${desc}\n")
      endif()
    elseif(in_section AND line MATCHES "^     +([^ ].*)$")
      ft_troff(desc "${CMAKE_MATCH_1}")
      string(APPEND doc "${desc}\n")
    endif()
  endforeach()
  set(${out} "${doc}" PARENT_SCOPE)
endfunction()

# The usage line without the program's path: "fta cutsets [OPTIONS] model".
function(ft_usage out lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Usage: [^ ]+(.*)$")
      ft_troff(u "${CMAKE_MATCH_1}")
      set(${out} "fta${u}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "fta" PARENT_SCOPE)
endfunction()

ft_help_lines(main)
list(GET main 0 title)
string(REGEX REPLACE "^fta: *" "" title "${title}")
ft_troff(title "${title}")

# Subcommand names from the main help.
set(subs "")
set(in_subs FALSE)
foreach(line IN LISTS main)
  if(line MATCHES "^([A-Za-z ]+):$")
    set(in_subs FALSE)
    if(CMAKE_MATCH_1 STREQUAL "Subcommands")
      set(in_subs TRUE)
    endif()
  elseif(in_subs AND line MATCHES "^  ([a-z][a-z0-9-]*)")
    list(APPEND subs "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT subs)
  message(FATAL_ERROR "no subcommands in the help of ${FTA}")
endif()

set(page ".\\\" Made from the help texts of fta by cmake/fta_manpage.cmake.\n")
string(APPEND page ".TH FTA 1 \"\" \"ftengine ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nfta \\- ${title}\n")
string(APPEND page ".SH SYNOPSIS\n")
foreach(sub IN LISTS subs)
  string(APPEND page ".B fta ${sub}\n.RI [ options ] \" \" model\n.br\n")
endforeach()
string(APPEND page ".B fta\n.RB [ \\-h | \\-\\-help | \\-\\-version ]\n")
string(APPEND page ".SH DESCRIPTION\n"
  "\\fBfta\\fR runs the analyses of the ftengine library on a model file: a JSON\n"
  "drawing or an Open-PSA MEF model (.xml). It loads the engine library\n"
  "libftengine.so at run time. Engine message lines go to standard output,\n"
  "status texts to standard error, and a progress bar to standard error when\n"
  "it is a terminal.\n"
  ".PP\n"
  "On an Open-PSA model the substitutions of its meta-logical layer apply to\n"
  "every analysis: one without a source as the constraint hypothesis => target\n"
  "on the top, one with a source as the rewrite of the minimal cut sets, the\n"
  "analyses then running on the union of the rewritten sets. \\fB\\-\\-phase\\fR\n"
  "\\fIPHASE\\fR (or \\fIALIGNMENT.PHASE\\fR) runs an analysis in a phase of one of\n"
  "the model's alignments: the house events, basic events and parameters the\n"
  "phase sets take its values; \\fBquantify \\-\\-alignment\\fR \\fINAME\\fR gives Qo(t) in\n"
  "every phase of an alignment and their average weighted by the time fractions.\n"
  ".SH OPTIONS\n")
ft_entries(opts "${main}" Options)
string(APPEND page "${opts}")
string(APPEND page ".SH COMMANDS\n")
foreach(sub IN LISTS subs)
  ft_help_lines(help ${sub})
  list(GET help 0 what)
  ft_troff(what "${what}")
  ft_usage(usage "${help}")
  ft_entries(entries "${help}" Positionals Options Subcommands)
  string(APPEND page ".SS ${sub}\n.B ${usage}\n.PP\n${what}\n${entries}")
endforeach()
string(APPEND page ".SH EXIT STATUS\n"
  ".TP\n0\nthe analysis was done\n"
  ".TP\n1\nthe analysis failed or the drawing has errors\n"
  ".TP\n2\nan error of use (missing file, bad option, broken model or cut set file,\n"
  "model beyond the engine's capacities), told in one line starting with \"fta: \"\n"
  ".TP\n130\ncancelled\n"
  ".SH ENVIRONMENT\n"
  ".TP\nFTENGINE_LIBRARY\n"
  "the engine library to load; without it and without \\fB\\-\\-library\\fR, fta takes\n"
  "libftengine.so beside itself or one directory up, else the installed library\n"
  "of its prefix (lib/libftengine.so.N), else the one the dynamic loader finds\n"
  ".SH SEE ALSO\n"
  "The manual fta.md, the drawing format drawing-format.md and its schema\n"
  "drawing.schema.json, and the MEF import mef-import.md, in the documentation\n"
  "directory of ftengine (${DOCDIR}).\n")
file(WRITE ${OUT} "${page}")
