# Build-time step of vorlen_add_resources: runs vorlen into a staging
# directory and, when it finished with nothing left out, copies to the
# output each file of the pair (and the data object, with VORLEN_OBJECT)
# whose contents changed, then writes the stamp.
# A failed run stops the build with vorlen's messages and leaves the
# previous output and stamp as they were (the stamp older than the
# manifest, so the next build tries again).
#
#   cmake -DVORLEN_EXECUTABLE=<vorlen> -DVORLEN_INPUTS=<inputs.cmake>
#         -DVORLEN_OUTPUT=<name.cpp> -DVORLEN_STAGE=<dir>
#         [-DVORLEN_OBJECT=<name.o>] [-DVORLEN_STAMP=<file>] -P VorlenGenerate.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var VORLEN_EXECUTABLE VORLEN_INPUTS VORLEN_OUTPUT VORLEN_STAGE)
  if(NOT ${var})
    message(FATAL_ERROR "VorlenGenerate.cmake needs ${var}")
  endif()
endforeach()
include("${VORLEN_INPUTS}")

cmake_path(GET VORLEN_OUTPUT FILENAME name)
cmake_path(REPLACE_EXTENSION name LAST_ONLY ".h" OUTPUT_VARIABLE header_name)
cmake_path(REPLACE_EXTENSION VORLEN_OUTPUT LAST_ONLY ".h" OUTPUT_VARIABLE header)

file(REMOVE_RECURSE "${VORLEN_STAGE}")
file(MAKE_DIRECTORY "${VORLEN_STAGE}")
execute_process(
  COMMAND "${VORLEN_EXECUTABLE}" ${VORLEN_SWITCHES} "${VORLEN_STAGE}/${name}" ${VORLEN_ARGS}
  WORKING_DIRECTORY "${VORLEN_WORKING_DIRECTORY}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "vorlen could not embed everything for ${name} (exit ${status}):\n${out}")
endif()
if(NOT EXISTS "${VORLEN_STAGE}/${name}" OR NOT EXISTS "${VORLEN_STAGE}/${header_name}")
  message(FATAL_ERROR "vorlen finished without writing ${name} and ${header_name}:\n${out}")
endif()
if(VORLEN_OBJECT)
  cmake_path(GET VORLEN_OBJECT FILENAME object_name)
  if(NOT EXISTS "${VORLEN_STAGE}/${object_name}")
    message(FATAL_ERROR "vorlen finished without writing ${object_name}:\n${out}")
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
# the records are not when only the bytes of an object did.
file(COPY_FILE "${VORLEN_STAGE}/${name}" "${VORLEN_OUTPUT}" ONLY_IF_DIFFERENT)
file(COPY_FILE "${VORLEN_STAGE}/${header_name}" "${header}" ONLY_IF_DIFFERENT)
if(VORLEN_OBJECT)
  file(COPY_FILE "${VORLEN_STAGE}/${object_name}" "${VORLEN_OBJECT}" ONLY_IF_DIFFERENT)
endif()
file(REMOVE_RECURSE "${VORLEN_STAGE}")
if(VORLEN_STAMP)
  file(TOUCH "${VORLEN_STAMP}")
endif()
