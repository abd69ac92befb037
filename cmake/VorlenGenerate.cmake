# Build-time step of vorlen_add_resources: runs vorlen into a staging
# directory and, when it finished with nothing left out, puts in place each
# file of the pair (and the data object, with VORLEN_OBJECT) whose contents
# changed, then writes the stamp.
# A failed run stops the build with vorlen's messages and leaves the
# previous output, stamp and dependency file as they were, so the next
# build tries again.
#
# SOURCE_DATE_EPOCH, when the build's environment sets it, is passed as
# --clamp-mtime: it is read here, at every run, so the build that a
# reproducible-build pipeline runs is the one it governs.
#
# With VORLEN_PARTS the run writes a dependency file, whose paths this
# step spreads over VORLEN_PART_COUNT parts, each a dependency file
# <parts>/N.d whose target is VORLEN_PART_TARGETS/N.stamp and a list
# <parts>/N.cmake for the check of that part (VorlenCheck.cmake). A path
# always goes to the same part, so that a file added or removed changes
# the list of one part only. A file whose name a dependency file cannot
# hold is named through a symbolic link to it below VORLEN_LINKS: the build
# tool takes the time of what the link points to.
#
# VORLEN_STALE_DEPENDS names a file that the build tool keeps the paths of
# earlier dependency files in, removed after every run that writes new
# ones (see VorlenResources.cmake).
#
#   cmake -DVORLEN_EXECUTABLE=<vorlen> -DVORLEN_INPUTS=<inputs.cmake>
#         -DVORLEN_OUTPUT=<name.cpp> -DVORLEN_STAGE=<dir>
#         [-DVORLEN_OBJECT=<name.o>] [-DVORLEN_STAMP=<file>]
#         [-DVORLEN_PARTS=<dir> -DVORLEN_PART_COUNT=<n> -DVORLEN_PART_TARGETS=<dir>
#          -DVORLEN_LINKS=<dir> [-DVORLEN_STALE_DEPENDS=<file>]]
#         -P VorlenGenerate.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var VORLEN_EXECUTABLE VORLEN_INPUTS VORLEN_OUTPUT VORLEN_STAGE)
  if(NOT ${var})
    message(FATAL_ERROR "VorlenGenerate.cmake needs ${var}")
  endif()
endforeach()
if(VORLEN_PARTS AND (NOT VORLEN_STAMP OR NOT VORLEN_LINKS OR NOT VORLEN_PART_COUNT
                     OR NOT VORLEN_PART_TARGETS))
  message(FATAL_ERROR "VorlenGenerate.cmake needs VORLEN_STAMP, VORLEN_LINKS, VORLEN_PART_COUNT "
                      "and VORLEN_PART_TARGETS with VORLEN_PARTS")
endif()
include("${VORLEN_INPUTS}")

cmake_path(GET VORLEN_OUTPUT FILENAME name)
cmake_path(REPLACE_EXTENSION name LAST_ONLY ".h" OUTPUT_VARIABLE header_name)
cmake_path(REPLACE_EXTENSION VORLEN_OUTPUT LAST_ONLY ".h" OUTPUT_VARIABLE header)

# The long options of this run come before the configured ones, which end
# with the switches.
set(options "")
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch STREQUAL "")
  # The convention asks a malformed value to fail the build; vorlen judges
  # the range.
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a whole number of seconds since 1970 [${epoch}]")
  endif()
  list(APPEND options "--clamp-mtime=${epoch}")
endif()
set(staged_depfile "${VORLEN_STAGE}/${name}.d")
if(VORLEN_PARTS)
  list(APPEND options "--depfile=${staged_depfile}")
endif()

file(REMOVE_RECURSE "${VORLEN_STAGE}")
file(MAKE_DIRECTORY "${VORLEN_STAGE}")
execute_process(
  COMMAND "${VORLEN_EXECUTABLE}" ${options} ${VORLEN_SWITCHES} "${VORLEN_STAGE}/${name}"
          ${VORLEN_ARGS}
  WORKING_DIRECTORY "${VORLEN_WORKING_DIRECTORY}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "vorlen could not embed everything for ${name} (exit ${status}):\n${out}")
endif()
set(staged "${name}" "${header_name}")
if(VORLEN_OBJECT)
  cmake_path(GET VORLEN_OBJECT FILENAME object_name)
  list(APPEND staged "${object_name}")
endif()
if(VORLEN_PARTS)
  list(APPEND staged "${name}.d")
endif()
foreach(file IN LISTS staged)
  if(NOT EXISTS "${VORLEN_STAGE}/${file}")
    message(FATAL_ERROR "vorlen finished without writing ${file}:\n${out}")
  endif()
endforeach()

# The escaped form of a path in a rule, as vorlen writes it: space and '#'
# behind a backslash, '$' doubled.
function(rule_path path out)
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE " " "\\ " path "${path}")
  string(REPLACE "#" "\\#" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Adds a path, as a rule names it (escaped) and as it is (raw), to the
# part it always goes to.
macro(add_to_part escaped raw)
  string(MD5 hash "${escaped}")
  string(SUBSTRING "${hash}" 0 6 hash)
  math(EXPR part "0x${hash} % ${VORLEN_PART_COUNT}")
  string(APPEND rule_${part} " \\\n ${escaped}")
  string(APPEND list_${part} "set(p${count_${part}} [=====[${raw}]=====])\n")
  math(EXPR count_${part} "${count_${part}} + 1")
endmacro()

# The dependency files and lists of the parts, from vorlen's dependency
# file and the notes of the files it could not name (one line each, taken
# out of what the build shows). A link that cannot be made is named by a
# path that never exists, so that the run comes at every build rather than
# miss a change.
function(write_parts out_var)
  math(EXPR last "${VORLEN_PART_COUNT} - 1")
  foreach(part RANGE ${last})
    set(rule_${part} "")
    set(list_${part} "")
    set(count_${part} 0)
  endforeach()

  set(out "${${out_var}}")
  set(prefix "left out of the dependency file, make and ninja cannot read its name [")
  string(LENGTH "${prefix}" prefix_length)
  file(REMOVE_RECURSE "${VORLEN_LINKS}")
  set(shown "")
  set(links 0)
  # The output is taken line by line without making it a list, which would
  # split a name at its ';'.
  while(NOT out STREQUAL "")
    string(FIND "${out}" "\n" end)
    if(end EQUAL -1)
      set(line "${out}")
      set(out "")
    else()
      string(SUBSTRING "${out}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${out}" ${end} -1 out)
    endif()
    string(FIND "${line}" "${prefix}" at)
    if(NOT at EQUAL 0 OR NOT line MATCHES "]$")
      string(APPEND shown "${line}\n")
      continue()
    endif()
    string(LENGTH "${line}" length)
    math(EXPR length "${length} - ${prefix_length} - 1")
    string(SUBSTRING "${line}" ${prefix_length} ${length} path)
    math(EXPR links "${links} + 1")
    set(link "${VORLEN_LINKS}/${links}")
    file(MAKE_DIRECTORY "${VORLEN_LINKS}")
    file(CREATE_LINK "${path}" "${link}" RESULT made SYMBOLIC)
    if(NOT made STREQUAL "0")
      set(link "${VORLEN_LINKS}/untracked-${links}")
      string(APPEND shown "cannot link to ${path} (${made}): it is embedded again at every build\n")
    endif()
    rule_path("${link}" escaped)
    add_to_part("${escaped}" "${link}")
  endwhile()

  # vorlen's rule: "target: \", a line " path \" for each path but the
  # last, " path"; then a blank line and a rule without prerequisites for
  # each path. Brackets mean something in a list: they are kept out of it.
  file(READ "${staged_depfile}" text)
  string(FIND "${text}" "\n\n" end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${text}" 0 ${end} text)
  endif()
  # No element of the list may end with a backslash, which would take the
  # ';' after it for part of a name.
  string(REPLACE " \\\n" "\n" text "${text}")
  string(ASCII 1 open)
  string(ASCII 2 close)
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  string(REGEX MATCHALL "\n [^\n]*" lines "${text}")
  foreach(line IN LISTS lines)
    string(SUBSTRING "${line}" 2 -1 escaped)
    string(REPLACE "${open}" "[" escaped "${escaped}")
    string(REPLACE "${close}" "]" escaped "${escaped}")
    string(REPLACE "\\ " " " raw "${escaped}")
    string(REPLACE "\\#" "#" raw "${raw}")
    string(REPLACE "$$" "$" raw "${raw}")
    add_to_part("${escaped}" "${raw}")
  endforeach()

  foreach(part RANGE ${last})
    rule_path("${VORLEN_PART_TARGETS}/${part}.stamp" target)
    file(WRITE "${VORLEN_PARTS}/${part}.d" "${target}:${rule_${part}}\n")
    file(WRITE "${VORLEN_PARTS}/${part}.cmake"
         "${list_${part}}set(VORLEN_PART_PATHS ${count_${part}})\n")
  endforeach()
  set(${out_var} "${shown}" PARENT_SCOPE)
endfunction()

if(VORLEN_PARTS)
  write_parts(out)
  if(VORLEN_STALE_DEPENDS)
    file(REMOVE "${VORLEN_STALE_DEPENDS}")
  endif()
endif()

# Quiet runs print only what deserves a look, such as a renamed duplicate
# name.
string(STRIP "${out}" out)
if(NOT out STREQUAL "")
  message(NOTICE "vorlen, for ${name}:\n${out}")
endif()

# A file whose contents did not change is not touched, so that what
# includes the header is not compiled again when only the data changed, and
# the records are not when only the bytes of an object did. A changed one
# replaces the previous file in one rename: a build stopped here leaves
# either file whole.
function(put_in_place staged_file target)
  if(EXISTS "${target}")
    file(SIZE "${staged_file}" new_size)
    file(SIZE "${target}" old_size)
    if(new_size EQUAL old_size)
      file(SHA256 "${staged_file}" new_hash)
      file(SHA256 "${target}" old_hash)
      if(new_hash STREQUAL old_hash)
        return()
      endif()
    endif()
  endif()
  file(RENAME "${staged_file}" "${target}" RESULT renamed)
  if(NOT renamed STREQUAL "0")
    # Another file system: a copy beside the target, then the rename.
    file(COPY_FILE "${staged_file}" "${target}.tmp")
    file(RENAME "${target}.tmp" "${target}")
  endif()
endfunction()

put_in_place("${VORLEN_STAGE}/${name}" "${VORLEN_OUTPUT}")
put_in_place("${VORLEN_STAGE}/${header_name}" "${header}")
if(VORLEN_OBJECT)
  put_in_place("${VORLEN_STAGE}/${object_name}" "${VORLEN_OBJECT}")
endif()
file(REMOVE_RECURSE "${VORLEN_STAGE}")
if(VORLEN_STAMP)
  file(TOUCH "${VORLEN_STAMP}")
endif()
