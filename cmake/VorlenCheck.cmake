# Build-time check of vorlen_add_resources, one per part of the paths the
# last run walked: the build runs it when one of the part's paths changed
# (the part's dependency file names them), and it touches the part's stamp,
# which the run depends on, when one of them is newer than the last run's
# stamp or gone. A check that finds nothing newer (its list has just
# changed, or the run already took the change in) leaves its stamp, and
# the run does not follow.
#
#   cmake -DVORLEN_PART=<parts/N> -DVORLEN_STAMP=<the run's stamp> -P VorlenCheck.cmake
#
# <parts/N>.cmake, written by the run, sets p0, p1, ... to the paths and
# VORLEN_PART_PATHS to their number (no list: a name may hold a ';').

cmake_minimum_required(VERSION 3.25)

if(NOT VORLEN_PART OR NOT VORLEN_STAMP)
  message(FATAL_ERROR "VorlenCheck.cmake needs VORLEN_PART and VORLEN_STAMP")
endif()

set(changed OFF)
if(NOT EXISTS "${VORLEN_STAMP}" OR NOT EXISTS "${VORLEN_PART}.cmake")
  set(changed ON)
else()
  include("${VORLEN_PART}.cmake")
  set(i 0)
  while(i LESS VORLEN_PART_PATHS)
    # IS_NEWER_THAN also holds for equal times, and for a path gone.
    if("${p${i}}" IS_NEWER_THAN "${VORLEN_STAMP}")
      set(changed ON)
      break()
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
endif()
# Make, unlike Ninja, makes no directory for the outputs.
cmake_path(GET VORLEN_PART PARENT_PATH parts)
file(MAKE_DIRECTORY "${parts}")
if(changed OR NOT EXISTS "${VORLEN_PART}.stamp")
  file(TOUCH "${VORLEN_PART}.stamp")
endif()
file(TOUCH "${VORLEN_PART}.checked")
