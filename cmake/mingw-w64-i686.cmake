# Cross build for 32-bit Windows, the tool's original target, with Debian's
# mingw-w64 toolchain (g++-mingw-w64-i686). Test programs run under Debian's
# 32-bit Wine (wine32:i386) when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(mingw_triplet i686-w64-mingw32)
# The POSIX thread model, as for x86_64 (GoogleTest needs std::mutex).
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

# Debian installs the 32-bit loader as /usr/lib/wine/wine.
find_program(VORLEN_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(VORLEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORLEN_WINE})
endif()
