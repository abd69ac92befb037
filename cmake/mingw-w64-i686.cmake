# Cross build for 32-bit Windows, the tool's original target, with Debian's
# mingw-w64 toolchain (g++-mingw-w64-i686). Test programs run under Debian's
# 32-bit Wine (wine32:i386) when it is installed.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_triplet i686-w64-mingw32)
# Debian installs the 32-bit loader as /usr/lib/wine/wine.
set(wine_loader wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
