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
# With VORLEN_DEPFILE the run writes a dependency file, which this step
# gives the stamp as its target and puts at VORLEN_DEPFILE for the build
# tool. A file whose name such a file cannot hold is named through a
# symbolic link to it below VORLEN_LINKS: the build tool takes the time of
# what the link points to.
#
# VORLEN_STALE_DEPENDS names a file that the build tool keeps the paths of
# earlier dependency files in, removed after every run that writes a new
# one (see VorlenResources.cmake).
#
#   cmake -DVORLEN_EXECUTABLE=<vorlen> -DVORLEN_INPUTS=<inputs.cmake>
#         -DVORLEN_OUTPUT=<name.cpp> -DVORLEN_STAGE=<dir>
#         [-DVORLEN_OBJECT=<name.o>] [-DVORLEN_STAMP=<file>]
#         [-DVORLEN_DEPFILE=<file> -DVORLEN_LINKS=<dir> [-DVORLEN_STALE_DEPENDS=<file>]]
#         -P VorlenGenerate.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var VORLEN_EXECUTABLE VORLEN_INPUTS VORLEN_OUTPUT VORLEN_STAGE)
  if(NOT ${var})
    message(FATAL_ERROR "VorlenGenerate.cmake needs ${var}")
  endif()
endforeach()
if(VORLEN_DEPFILE AND (NOT VORLEN_STAMP OR NOT VORLEN_LINKS))
  message(FATAL_ERROR "VorlenGenerate.cmake needs VORLEN_STAMP and VORLEN_LINKS with VORLEN_DEPFILE")
endif()
include("${VORLEN_INPUTS}")

cmake_path(GET VORLEN_OUTPUT FILENAME name)
cmake_path(REPLACE_EXTENSION name LAST_ONLY ".h" OUTPUT_VARIABLE header_name)
cmake_path(REPLACE_EXTENSION VORLEN_OUTPUT LAST_ONLY ".h" OUTPUT_VARIABLE header)

# The long options of this run come before the configured ones, which end
# with the switches.
set(options "")
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  list(APPEND options "--clamp-mtime=$ENV{SOURCE_DATE_EPOCH}")
endif()
set(staged_depfile "${VORLEN_STAGE}/${name}.d")
if(VORLEN_DEPFILE)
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
if(VORLEN_DEPFILE)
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

# The dependency file for the build tool: the stamp as the target, the
# links to files vorlen could not name (vorlen notes each, one line, and
# the note is taken out of what the build shows) and what vorlen named.
# A link that cannot be made is named by a path that never exists, so the
# step runs at every build rather than miss a change.
function(write_depfile out_var)
  set(out "${${out_var}}")
  set(prefix "left out of the dependency file, make and ninja cannot read its name [")
  string(LENGTH "${prefix}" prefix_length)
  file(REMOVE_RECURSE "${VORLEN_LINKS}")
  set(links "")
  set(rules "")
  set(shown "")
  set(count 0)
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
    math(EXPR count "${count} + 1")
    set(link "${VORLEN_LINKS}/${count}")
    file(MAKE_DIRECTORY "${VORLEN_LINKS}")
    file(CREATE_LINK "${path}" "${link}" RESULT made SYMBOLIC)
    if(NOT made STREQUAL "0")
      set(link "${VORLEN_LINKS}/untracked-${count}")
      string(APPEND shown "cannot link to ${path} (${made}): it is embedded again at every build\n")
    endif()
    rule_path("${link}" link)
    string(APPEND links " \\\n ${link}")
    string(APPEND rules "\n${link}:\n")
  endwhile()

  # vorlen's rule begins with its own target, the staged source, and ':'.
  file(READ "${staged_depfile}" text)
  string(FIND "${text}" "\n" end)
  string(SUBSTRING "${text}" 0 ${end} first)
  string(FIND "${first}" ":" colon REVERSE)
  math(EXPR colon "${colon} + 1")
  string(SUBSTRING "${text}" ${colon} -1 rest)
  rule_path("${VORLEN_STAMP}" target)
  file(WRITE "${VORLEN_DEPFILE}.tmp" "${target}:${links}${rest}${rules}")
  file(RENAME "${VORLEN_DEPFILE}.tmp" "${VORLEN_DEPFILE}")
  set(${out_var} "${shown}" PARENT_SCOPE)
endfunction()

if(VORLEN_DEPFILE)
  write_depfile(out)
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
