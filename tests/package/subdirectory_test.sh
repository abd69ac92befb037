#!/usr/bin/env bash
# A project that adds vorlen's source tree with add_subdirectory() uses
# vorlen_add_resources() without installing anything: vorlen is built as
# part of it, the resources are embedded, and vorlen's tests, packaging and
# example server stay out of the parent's build. GoogleTest is made
# unfindable: the parent needs none of vorlen's test tools and sets no
# option to say so.
#
#   subdirectory_test.sh <vorlen source dir> <work dir> <c++ compiler>
set -euo pipefail
. "$(dirname "$0")/common.sh"

source_dir=$(realpath "$1") work=$(realpath -m "$2") cxx=$3

rm -rf "$work"
mkdir -p "$work/src/pages"
src=$work/src
printf '<p>sub</p>\n' >"$src/pages/index.html"
cp "$source_dir/examples/server/ko_resource.h" "$src/"
printf '#pragma once\n#include "ko_resource.h"\n#include "pages.h"\n' >"$src/pch.h"
cat >"$src/main.cpp" <<'EOF_MAIN'
#include "pch.h"

#include <cstdio>

int main() {
    ko_res::sort_all();
    for (size_t i = 0; i < ko_res::pages::all_length; ++i)
        std::printf("%s %u\n", ko_res::pages::all[i]->path_top_a, ko_res::pages::all[i]->size);
    return 0;
}
EOF_MAIN
cat >"$src/CMakeLists.txt" <<EOF_CMAKE
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
add_subdirectory([[$source_dir]] vorlen)
add_executable(app main.cpp)
target_include_directories(app PRIVATE \${CMAKE_CURRENT_SOURCE_DIR})
vorlen_add_resources(app OUTPUT pages.cpp SOURCES pages)
EOF_CMAKE

run_logged "$work/configure.log" 120 cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
run_logged "$work/build.log" 600 cmake --build "$work/build" -j 2
expect_text "the parent's program" "index.html 11" "$(timeout 30 "$work/build/app")"
[ ! -e "$work/build/CPackConfig.cmake" ] || fail "vorlen's package settings reached the parent project"
[ ! -e "$work/build/vorlen/examples" ] || fail "the parent project built vorlen's example server"
[ ! -e "$work/build/vorlen/tests" ] || fail "the parent project configured vorlen's tests"
echo "vorlen used as a subdirectory"
