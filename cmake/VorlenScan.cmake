# Build-time step of vorlen_add_resources: lists every path below the
# embedded sources with its size and modification time, and rewrites the
# manifest only when that list differs from the one of the last build. The
# generation step depends on the manifest, so an added, changed or removed
# file regenerates the resources and an untouched tree does not.
#
#   cmake -DVORLEN_INPUTS=<inputs.cmake> -DVORLEN_MANIFEST=<manifest.txt> -P VorlenScan.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT VORLEN_INPUTS OR NOT VORLEN_MANIFEST)
  message(FATAL_ERROR "VorlenScan.cmake needs VORLEN_INPUTS and VORLEN_MANIFEST")
endif()
include("${VORLEN_INPUTS}")

# The configuration is part of the manifest: other switches or sources
# regenerate as well.
set(text "vorlen resource manifest\n")
foreach(item IN LISTS VORLEN_SWITCHES VORLEN_ARGS)
  string(APPEND text "arg ${item}\n")
endforeach()

function(describe path out)
  if(IS_DIRECTORY "${path}")
    set(${out} "d ${path}\n" PARENT_SCOPE)
  elseif(EXISTS "${path}")
    # Sub-second times: a change within the same second is seen as well.
    file(TIMESTAMP "${path}" time "%s.%f" UTC)
    file(SIZE "${path}" size)
    set(${out} "f ${path} ${size} ${time}\n" PARENT_SCOPE)
  else()
    set(${out} "? ${path}\n" PARENT_SCOPE)
  endif()
endfunction()

# The entries of a glob below prefix, into out: a glob joins what it finds
# with ';', so a name holding one comes back in pieces. Each entry begins
# with prefix and '/', which no piece of a name can: a piece that does not
# is joined again to the one before it, its ';' escaped so that the list
# keeps it. The glob sorts what it finds, so the pieces of a name are
# neighbours.
function(glob_entries out prefix)
  set(fixed "")
  foreach(piece IN LISTS ARGN)
    string(FIND "${piece}" "${prefix}/" at)
    if(at EQUAL 0 OR fixed STREQUAL "")
      if(NOT fixed STREQUAL "")
        string(APPEND fixed ";")
      endif()
      string(APPEND fixed "${piece}")
    else()
      string(APPEND fixed "\\;${piece}")
    endif()
  endforeach()
  set(${out} "${fixed}" PARENT_SCOPE)
endfunction()

function(describe_tree root out)
  describe("${root}" result)
  if(IS_DIRECTORY "${root}")
    file(GLOB_RECURSE pieces LIST_DIRECTORIES true FOLLOW_SYMLINKS "${root}/*")
    glob_entries(entries "${root}" ${pieces})
    foreach(entry IN LISTS entries)
      describe("${entry}" line)
      string(APPEND result "${line}")
    endforeach()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

foreach(path IN LISTS VORLEN_SCAN_PATHS)
  if(path MATCHES "[*?]")
    # A pattern: what it matches now, each match with the tree below it.
    string(APPEND text "pattern ${path}\n")
    file(GLOB pieces LIST_DIRECTORIES true "${path}")
    cmake_path(GET path PARENT_PATH parent)
    glob_entries(matches "${parent}" ${pieces})
    foreach(match IN LISTS matches)
      describe_tree("${match}" tree)
      string(APPEND text "${tree}")
    endforeach()
  else()
    describe_tree("${path}" tree)
    string(APPEND text "${tree}")
  endif()
endforeach()

set(previous "")
if(EXISTS "${VORLEN_MANIFEST}")
  file(READ "${VORLEN_MANIFEST}" previous)
endif()
if(NOT previous STREQUAL text)
  file(WRITE "${VORLEN_MANIFEST}" "${text}")
endif()
