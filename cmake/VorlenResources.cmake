# VorlenResources.cmake: embed files and directory trees in a C++ target at
# build time with vorlen.
#
#   vorlen_add_resources(<target> OUTPUT <name>.cpp
#                        [FLAT] [BIG_ENDIAN] [NO_KIT] [TEXT]
#                        [WORKING_DIRECTORY <dir>] [PRECOMPRESS <codec>...]
#                        SOURCES <directory, file or pattern>...
#                        [EXCLUDE <pattern>...])
#
# Runs vorlen when the target is built and adds the generated <name>.cpp and
# <name>.h to it. Where the toolchain builds for a format vorlen writes
# objects in (Linux on x86-64 or AArch64, Windows on x86-64 or x86, with
# MSVC, clang or MinGW), the data arrays go into an object file, <name>.o
# (<name>.obj on Windows), which is linked into the target as it is: the
# compiler sees only the records, and a changed asset costs a link, not a
# compile of its bytes. TEXT keeps the data arrays in <name>.cpp, as every
# other toolchain does. The target is linked with the consumer kit vorlen::kit
# (the header <vorlen/ko_resource.h>, C++17) unless NO_KIT is given, for a
# project that declares ko_resource and the rest itself. Relative SOURCES
# are taken from WORKING_DIRECTORY (default:
# the current source directory). Each source is recorded from its last
# component on: SOURCES www and SOURCES assets/www both give the paths
# www/... in the namespace ko_res::www, and a pattern assets/*.ico gives
# root-level files. A relative OUTPUT is placed in the current binary
# directory, which is added to the target's include path so that the
# project's pch.h can include <name>.h.
#
# FLAT passes -f (records named after the file name alone), BIG_ENDIAN passes
# -b (data words written big-endian; an object holds the files' bytes as
# they are, whatever the order of the words). Each EXCLUDE pattern is passed
# as --exclude=<pattern>: a wildcard on the path below each source (*, ?,
# **/ for any number of directories), whose matches are left out.
# PRECOMPRESS gzip br passes --precompress=gzip,br: a .gz and a .br sibling
# beside each file they make smaller, which a server negotiates by
# Accept-Encoding.
#
# Where SOURCE_DATE_EPOCH is set in the environment of the build (not of
# the configuration: a reproducible-build pipeline sets it for the build it
# runs), the build passes it as --clamp-mtime, so that no file date written
# is later than that time.
#
# Tracking: with Ninja and the Makefile generators the run names every file
# and directory it walked in a dependency file (--depfile), whose paths are
# spread over 16 small checks, each with a dependency file the build tool
# reads: a file added, changed or removed below a source (a removal changes
# its directory's time) makes its check touch a stamp the run depends on,
# and vorlen runs again at the next build; a build of an untouched tree
# costs only the build tool's look at those times. A file whose name a
# dependency file cannot hold (a ';', say) is named through a link to it.
# Like any input of make or ninja, a file whose time is set back in place
# (touch -d) is not seen. Other generators, and every generator where
# VORLEN_RESOURCES_SCAN is true, list the trees at every build instead:
# slower, but that list also sees a time set backwards.
# A run that leaves anything out (vorlen exits with a code other than 0)
# fails the build with vorlen's messages and keeps the previous output.
#
# One call per target. All generated pairs define the same namespaces
# (ko_res, ko_res_data, ko_res::all, ko_res::sort_all), so a program links
# exactly one of them: give one call every directory and file, each
# top-level directory gets its own namespace and index.
#
# The vorlen executable is the target vorlen::vorlen (defined by
# find_package(vorlen) and by vorlen's own build); failing that, the program
# named by VORLEN_EXECUTABLE or found on the path. Likewise the kit is the
# target vorlen::kit, or else the directory named by VORLEN_KIT_INCLUDE_DIR
# or found on the include path that holds vorlen/ko_resource.h.

include_guard(GLOBAL)

function(_vorlen_find_executable)
  if(TARGET vorlen::vorlen)
    return()
  endif()
  find_program(VORLEN_EXECUTABLE vorlen DOC "The vorlen resource builder")
  if(NOT VORLEN_EXECUTABLE)
    message(FATAL_ERROR "vorlen_add_resources: no vorlen executable; use find_package(vorlen) "
                        "or set VORLEN_EXECUTABLE")
  endif()
  add_executable(vorlen::vorlen IMPORTED GLOBAL)
  set_target_properties(vorlen::vorlen PROPERTIES IMPORTED_LOCATION "${VORLEN_EXECUTABLE}")
endfunction()

function(_vorlen_find_kit fn)
  if(TARGET vorlen::kit)
    return()
  endif()
  find_path(VORLEN_KIT_INCLUDE_DIR vorlen/ko_resource.h
            DOC "The directory that holds vorlen's consumer kit, vorlen/ko_resource.h")
  if(NOT VORLEN_KIT_INCLUDE_DIR)
    message(FATAL_ERROR "${fn}: no consumer kit (vorlen/ko_resource.h); use find_package(vorlen), "
                        "set VORLEN_KIT_INCLUDE_DIR, or pass NO_KIT to compile with declarations "
                        "of your own")
  endif()
  add_library(vorlen::kit INTERFACE IMPORTED GLOBAL)
  set_target_properties(vorlen::kit PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${VORLEN_KIT_INCLUDE_DIR}"
    INTERFACE_COMPILE_FEATURES cxx_std_17)
endfunction()

# The format of the data object for the toolchain that builds the targets
# of this directory, into out; empty when vorlen writes none for it. The
# compiler's architecture (MSVC and clang-cl name it: x64, X86, ARM64)
# tells a 32-bit Windows build from its 64-bit host, the processor of the
# target system the rest; pointers of 4 bytes on a 64-bit processor are a
# 32-bit ABI (-m32, x32) that has no ELF64 format.
function(_vorlen_object_format out)
  set(format "")
  set(cpu "${CMAKE_CXX_COMPILER_ARCHITECTURE_ID}")
  if(cpu STREQUAL "")
    set(cpu "${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  string(TOLOWER "${cpu}" cpu)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    if(cpu MATCHES "^(x86_64|amd64|x64)$")
      set(format elf64-x86-64)
    elseif(cpu MATCHES "^(aarch64|arm64)$")
      set(format elf64-aarch64)
    endif()
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND cpu MATCHES "^(x86_64|amd64|x64)$")
      set(format coff-x86-64)
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 4 AND cpu MATCHES "^(x86|i[3-6]86|x86_64|amd64|x64)$")
      set(format coff-i386)
    endif()
  endif()
  set(${out} "${format}" PARENT_SCOPE)
endfunction()

# Whether the build tool of this generator reads the dependency file of a
# custom command (add_custom_command(DEPFILE)) into out; a true
# VORLEN_RESOURCES_SCAN asks for the scan at every build instead.
function(_vorlen_tracks_by_depfile out)
  set(result OFF)
  if(NOT VORLEN_RESOURCES_SCAN AND CMAKE_GENERATOR MATCHES "Ninja|Makefiles")
    set(result ON)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Whether a dependency file can name path as make and ninja read it (with
# space, '#' and '$' escaped, as the build step writes it), into out.
function(_vorlen_depfile_can_name path out)
  set(result ON)
  string(REGEX REPLACE "^[A-Za-z]:/" "/" rest "${path}")
  if(rest MATCHES "[]:;*=%\\\"'?<>|&^`\t\r\n[]" OR rest MATCHES "^~")
    set(result OFF)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The checks of a tracked tree, with the variables of vorlen_add_resources
# (a macro: state, target, stamp, module_dir): the paths the last run
# walked are spread over part_count dependency files (Ninja 1.11 reads one
# in a time that grows with the square of its paths), each that of a check
# that touches its stamp only when one of its paths is newer than the last
# run's stamp, or gone; the run depends on the checks' stamps. The stamps
# of the checks, into out; parts_dir, part_count and part_targets (the
# directory that the checks' targets are named from, in the dependency
# files) are set for the run.
macro(_vorlen_add_part_checks out)
  set(parts_dir "${state}/parts")
  set(part_count 16)
  # Ninja reads the files as the run writes them, at every start, so that
  # a new list is in force at once; their targets are named as Ninja names
  # the outputs, from the top of the build tree. CMake reads them itself
  # for the Makefile generators.
  if(CMAKE_GENERATOR MATCHES "Ninja")
    file(RELATIVE_PATH part_targets "${CMAKE_BINARY_DIR}" "${parts_dir}")
    set(part_policy OLD)
  else()
    set(part_targets "${parts_dir}")
    set(part_policy NEW)
  endif()
  set(${out} "")
  math(EXPR last_part "${part_count} - 1")
  foreach(part RANGE ${last_part})
    cmake_policy(PUSH)
    cmake_policy(SET CMP0116 ${part_policy})
    add_custom_command(
      OUTPUT "${parts_dir}/${part}.stamp"
      BYPRODUCTS "${parts_dir}/${part}.checked"
      COMMAND "${CMAKE_COMMAND}" "-DVORLEN_PART=${parts_dir}/${part}" "-DVORLEN_STAMP=${stamp}"
              -P "${module_dir}/VorlenCheck.cmake"
      DEPENDS "${module_dir}/VorlenCheck.cmake"
      DEPFILE "${parts_dir}/${part}.d"
      COMMENT "Checking the resources of ${target} (${part})"
      VERBATIM)
    cmake_policy(POP)
    list(APPEND ${out} "${parts_dir}/${part}.stamp")
  endforeach()
endmacro()

# Writes a CMake list as one bracket argument per element, so that quotes,
# backslashes and dollar signs in paths reach the helper scripts unchanged.
function(_vorlen_list_text out)
  set(text "")
  foreach(item IN LISTS ARGN)
    string(APPEND text "  [==[${item}]==]\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(vorlen_add_resources target)
  # The helper scripts lie beside this file, wherever it was included from.
  set(module_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  set(flags FLAT BIG_ENDIAN NO_KIT TEXT)
  set(values OUTPUT WORKING_DIRECTORY)
  set(lists SOURCES EXCLUDE PRECOMPRESS)
  cmake_parse_arguments(PARSE_ARGV 1 arg "${flags}" "${values}" "${lists}")
  set(fn "vorlen_add_resources(${target})")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${fn}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${fn}: no such target")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    message(FATAL_ERROR "${fn}: the target must compile sources (it is ${type})")
  endif()
  get_target_property(target_dir ${target} SOURCE_DIR)
  if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "${fn}: call it in the directory that creates the target "
                        "(${target_dir}); generated sources are bound to that directory")
  endif()
  get_target_property(previous ${target} VORLEN_RESOURCES)
  if(previous)
    message(FATAL_ERROR "${fn}: the target already embeds ${previous}. Generated pairs all "
                        "define ko_res and ko_res_data and cannot be linked together: give one "
                        "call every source.")
  endif()
  if(NOT arg_OUTPUT)
    message(FATAL_ERROR "${fn}: OUTPUT <name>.cpp is required")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "${fn}: SOURCES needs at least one directory, file or pattern")
  endif()

  # The generated pair. vorlen names the header after the target, with the
  # extension replaced by "h".
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
             NORMALIZE OUTPUT_VARIABLE output)
  cmake_path(GET output FILENAME output_name)
  cmake_path(HAS_EXTENSION output_name has_extension)
  if(NOT has_extension OR output_name MATCHES "^\\.")
    message(FATAL_ERROR "${fn}: OUTPUT needs an extension, such as resources.cpp")
  endif()
  cmake_path(REPLACE_EXTENSION output LAST_ONLY ".h" OUTPUT_VARIABLE header)
  cmake_path(GET output PARENT_PATH output_dir)

  if(arg_WORKING_DIRECTORY)
    cmake_path(ABSOLUTE_PATH arg_WORKING_DIRECTORY BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               NORMALIZE OUTPUT_VARIABLE work_dir)
  else()
    set(work_dir "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()

  # The data arrays in an object where the toolchain takes one; vorlen
  # names it after the output, the extension replaced by "o" or "obj". The
  # long options come before the switches.
  set(switches "")
  foreach(pattern IN LISTS arg_EXCLUDE)
    if(pattern STREQUAL "")
      message(FATAL_ERROR "${fn}: an EXCLUDE pattern cannot be empty")
    endif()
    list(APPEND switches "--exclude=${pattern}")
  endforeach()
  set(object "")
  if(NOT arg_TEXT)
    _vorlen_object_format(format)
    if(format)
      list(APPEND switches "--data-object=${format}")
      if(format MATCHES "^coff")
        cmake_path(REPLACE_EXTENSION output LAST_ONLY ".obj" OUTPUT_VARIABLE object)
      else()
        cmake_path(REPLACE_EXTENSION output LAST_ONLY ".o" OUTPUT_VARIABLE object)
      endif()
    endif()
  endif()
  if(arg_PRECOMPRESS)
    string(REPLACE ";" "," codecs "${arg_PRECOMPRESS}")
    list(APPEND switches "--precompress=${codecs}")
  endif()
  list(APPEND switches -q)
  if(arg_BIG_ENDIAN)
    list(APPEND switches -b)
  endif()
  if(arg_FLAT)
    list(APPEND switches -f)
  endif()

  # Every source is given to the tool from the directory that holds it, so
  # that it is recorded from its last component on: the tool measures the
  # path below a top-level directory by that directory's own name, and a
  # source with directories in front (assets/www, ../www) would get a wrong
  # path_top_a. The scan looks at the same paths the tool walks.
  set(run_args "")
  set(scan_paths "")
  foreach(source IN LISTS arg_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${work_dir}" NORMALIZE OUTPUT_VARIABLE path)
    string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
    cmake_path(GET path PARENT_PATH base)
    cmake_path(GET path FILENAME name)
    if(name STREQUAL "" OR name STREQUAL "." OR name STREQUAL ".." OR base STREQUAL path)
      message(FATAL_ERROR "${fn}: cannot embed ${source} as a whole; name the directories "
                          "and files in it")
    endif()
    list(APPEND run_args -d "${base}" "${name}")
    list(APPEND scan_paths "${path}")
  endforeach()

  _vorlen_find_executable()
  if(NOT arg_NO_KIT)
    _vorlen_find_kit("${fn}")
  endif()

  string(MAKE_C_IDENTIFIER "${output_name}" state_name)
  set(state "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.vorlen/${state_name}")
  set(inputs "${state}/inputs.cmake")
  set(manifest "${state}/manifest.txt")
  # The step's own mark of success is a stamp file it writes every time
  # (the pair and the object are replaced only where their text changed),
  # and the dependency file names the stamp as its target.
  set(stamp "${state}/generated.stamp")
  _vorlen_tracks_by_depfile(by_depfile)
  if(by_depfile)
    _vorlen_depfile_can_name("${stamp}" by_depfile)
  endif()
  _vorlen_list_text(switches_text ${switches})
  _vorlen_list_text(args_text ${run_args})
  _vorlen_list_text(scan_text ${scan_paths})
  # Rewritten only when its text changes (a new configuration).
  file(CONFIGURE OUTPUT "${inputs}" @ONLY CONTENT
"# Written by vorlen_add_resources for ${target}.
set(VORLEN_WORKING_DIRECTORY [==[@work_dir@]==])
set(VORLEN_SWITCHES
@switches_text@)
set(VORLEN_ARGS
@args_text@)
set(VORLEN_SCAN_PATHS
@scan_text@)
")

  set(generate_args
      "-DVORLEN_EXECUTABLE=$<TARGET_FILE:vorlen::vorlen>" "-DVORLEN_INPUTS=${inputs}"
      "-DVORLEN_OUTPUT=${output}" "-DVORLEN_STAGE=${state}/stage" "-DVORLEN_OBJECT=${object}"
      "-DVORLEN_STAMP=${stamp}")
  set(generate_depends "${inputs}" "$<TARGET_FILE:vorlen::vorlen>"
      "${module_dir}/VorlenGenerate.cmake")
  if(by_depfile)
    _vorlen_add_part_checks(part_stamps)
    list(APPEND generate_depends ${part_stamps})
    list(APPEND generate_args "-DVORLEN_PARTS=${parts_dir}" "-DVORLEN_PART_COUNT=${part_count}"
         "-DVORLEN_PART_TARGETS=${part_targets}" "-DVORLEN_LINKS=${state}/links")
    if(CMAKE_GENERATOR MATCHES "Makefiles")
      # The Makefile generators (CMake 3.25 at least) add what each new
      # dependency file names to what the target's earlier ones named, and
      # never drop a path: a removed file would run the check at every
      # build, and the list would grow with each run. The step removes
      # that record after a run, so that the next build reads every
      # dependency file of the target afresh.
      list(APPEND generate_args
           "-DVORLEN_STALE_DEPENDS=${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/compiler_depend.internal")
    endif()
  else()
    # Runs at every build and rewrites the manifest only when a path, size
    # or modification time below the sources differs from the last build.
    add_custom_target(${target}_vorlen_scan
      COMMAND "${CMAKE_COMMAND}" "-DVORLEN_INPUTS=${inputs}" "-DVORLEN_MANIFEST=${manifest}"
              -P "${module_dir}/VorlenScan.cmake"
      BYPRODUCTS "${manifest}"
      COMMENT "Checking the resources of ${target}"
      VERBATIM)
    add_dependencies(${target} ${target}_vorlen_scan)
    list(APPEND generate_depends "${manifest}")
  endif()

  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS "${output}" "${header}" ${object}
    COMMAND "${CMAKE_COMMAND}" ${generate_args} -P "${module_dir}/VorlenGenerate.cmake"
    DEPENDS ${generate_depends}
    WORKING_DIRECTORY "${work_dir}"
    COMMENT "Embedding resources in ${output_name}"
    VERBATIM)

  target_sources(${target} PRIVATE "${output}" "${header}" "${stamp}")
  if(object)
    # Linked as it is, like an object the target compiled itself.
    set_source_files_properties("${object}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE "${object}")
  endif()
  target_include_directories(${target} PRIVATE "${output_dir}")
  if(NOT arg_NO_KIT)
    # Linked privately, as target_link_libraries(PRIVATE) would, but by the
    # property: that command refuses to mix its plain and keyword forms on
    # one target, and the project's own calls may use either.
    set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES vorlen::kit)
  endif()
  set_target_properties(${target} PROPERTIES VORLEN_RESOURCES "${output}")
endfunction()
