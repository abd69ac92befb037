# What the two Windows cross builds share; the toolchain files set
# CMAKE_SYSTEM_PROCESSOR, mingw_triplet and wine_loader, then include this.
set(CMAKE_SYSTEM_NAME Windows)

# The compilers with the POSIX thread model: GoogleTest needs std::mutex,
# which GCC 12 offers on Windows only with it. The tool itself starts no
# thread, and static linking leaves it without any DLL of the toolchain.
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config answers for the target, never with the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${mingw_triplet}/lib/pkgconfig)

# Test programs run under Debian's Wine when it is installed.
find_program(VORLEN_WINE NAMES ${wine_loader} PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(VORLEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORLEN_WINE})
endif()
