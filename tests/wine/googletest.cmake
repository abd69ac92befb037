# GoogleTest for the Windows test program, built from Debian's source
# package with the cross compiler; only gtest and gtest_main are needed.
set(VORLEN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest sources built for the Windows test program")
if(NOT EXISTS ${VORLEN_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${VORLEN_GOOGLETEST_SOURCE} "
    "(apt-get install googletest, or set VORLEN_GOOGLETEST_SOURCE)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${VORLEN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
