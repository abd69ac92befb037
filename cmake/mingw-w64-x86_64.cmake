# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain
# (g++-mingw-w64-x86-64). Test programs run under Debian's Wine (wine64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triplet x86_64-w64-mingw32)
# Debian installs the 64-bit loader as /usr/lib/wine/wine64.
set(wine_loader wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
