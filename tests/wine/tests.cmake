# The Windows test program, statically linked so that it runs on its own,
# and the tests that run it and the tool under Wine.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_link_options(vorlen_tests PRIVATE -static)
endif()
# Tests that start the tool find it from their own place in the build tree.
file(RELATIVE_PATH vorlen_exe_from_tests ${CMAKE_CURRENT_BINARY_DIR}
  ${PROJECT_BINARY_DIR}/vorlen${CMAKE_EXECUTABLE_SUFFIX})
target_compile_definitions(vorlen_tests PRIVATE VORLEN_EXE_FROM_TESTS="${vorlen_exe_from_tests}")

# Tests of the core that cannot hold on Windows, each for a reason of the
# platform; the Windows tests in src/platform/win32 cover the same ground
# the Windows way.
set(vorlen_not_on_windows
  # They compile the generated pair with the host's g++ and clang++; the
  # Wine end-to-end runs below do that with the Windows tool's output.
  round_trip.*
  generated_code.*
  kit.every_enumerator_the_tool_writes_has_its_value_warning_free_in_cxx17
  # The message text is the system's own ("Path not found." under Wine,
  # "The system cannot find the path specified." on Windows), not strerror.
  file_handle_test.a_target_in_a_missing_directory_prints_one_caption_and_one_error
  file_handle_test.a_failed_create_reports_its_own_code_when_the_retry_finds_no_file
  # Opening a directory as the header fails with the system's own code
  # (87 under Wine), not the 5 that POSIX's EISDIR maps to.
  output.a_header_that_cannot_be_opened_fails_the_run_and_leaves_no_staging
  # Windows lists a delete-on-close file until it is closed.
  file_handle_test.staging_files_never_show_in_the_directory
  # resource.h and Resource.h, app.rc and APP.RC are one file each here.
  emitter.editor_and_resource_compiler_leftovers_are_skipped_silently
  # A quote and a backslash cannot be part of a Windows file name.
  emitter.quotes_and_backslashes_in_a_path_keep_their_value
  # These spell non-ASCII paths as narrow UTF-8, which std::filesystem
  # takes in the ANSI code page on Windows; windows_run.* has them in wide.
  emitter.latin1_names_are_escaped_in_their_literals
  emitter.a_name_beyond_latin1_fails_with_the_filter_message
  emitter.a_directory_beyond_latin1_fails_its_name_step)
list(JOIN vorlen_not_on_windows ":" vorlen_windows_filter)
set(vorlen_windows_filter "-${vorlen_windows_filter}")

if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME windows_tests COMMAND vorlen_tests --gtest_filter=${vorlen_windows_filter})
  return()
endif()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "No Wine found: the Windows tests are built but not run")
  return()
endif()

# Under Wine: one prefix in the build tree, made once, and one wineserver
# kept alive from the first test to the last (the fixture "wine").
set(VORLEN_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "Wine prefix of the tests")
set(VORLEN_LINUX_TOOL ${PROJECT_SOURCE_DIR}/build/default/vorlen CACHE FILEPATH
  "The Linux vorlen the Windows runs are compared with (cmake --preset default builds it)")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(wine_arch win32)
else()
  set(wine_arch win64)
endif()
set(wine_environment
  WINEPREFIX=${VORLEN_WINE_PREFIX}
  WINEARCH=${wine_arch}
  WINE=${CMAKE_CROSSCOMPILING_EMULATOR}
  WINEDEBUG=-all
  "WINEDLLOVERRIDES=mscoree,mshtml=")
set(wine_dir ${CMAKE_CURRENT_SOURCE_DIR}/wine)

add_test(NAME wine_start COMMAND bash ${wine_dir}/prefix.sh start)
add_test(NAME wine_stop COMMAND bash ${wine_dir}/prefix.sh stop)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# The emulator runs the program: wine64 vorlen_tests.exe.
add_test(NAME windows_tests COMMAND vorlen_tests --gtest_filter=${vorlen_windows_filter})
add_test(NAME wine_end_to_end
  COMMAND bash ${wine_dir}/run.sh --exe $<TARGET_FILE:vorlen> --linux ${VORLEN_LINUX_TOOL}
    --source ${PROJECT_SOURCE_DIR} --work ${CMAKE_CURRENT_BINARY_DIR}/wine-end-to-end)
set_tests_properties(windows_tests wine_end_to_end PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900)
set_tests_properties(wine_start wine_stop windows_tests wine_end_to_end PROPERTIES
  ENVIRONMENT "${wine_environment}")
