#!/usr/bin/env bash
# A project that adds vorlen's source tree with add_subdirectory() uses
# vorlen_add_resources() without installing anything: vorlen is built as
# part of it, the resources are embedded, the kit comes from the source
# tree, and vorlen's tests, packaging and example server stay out of the
# parent's build. GoogleTest is made unfindable: the parent needs none of
# vorlen's test tools and sets no option to say so. A second program of
# the project declares everything itself and embeds with NO_KIT: it
# compiles without the kit on its include path.
#
#   subdirectory_test.sh <vorlen source dir> <work dir> <c++ compiler>
set -euo pipefail
. "$(dirname "$0")/common.sh"

source_dir=$(realpath "$1") work=$(realpath -m "$2") cxx=$3

rm -rf "$work"
mkdir -p "$work/src/pages" "$work/src/own"
src=$work/src
printf '<p>sub</p>\n' >"$src/pages/index.html"
printf '#pragma once\n#include <vorlen/ko_resource.h>\n#include "pages.h"\n' >"$src/pch.h"
cat >"$src/main.cpp" <<'EOF_MAIN'
#include "pch.h"

#include <cstdio>

int main() {
    ko_res::sort_all();
    for (size_t i = 0; i < ko_res::pages::all_length; ++i)
        std::printf("%s %u\n", ko_res::pages::all[i]->path_top_a, ko_res::pages::all[i]->size);
    const ko_resource* r = ko_res_find_top(ko_res::pages::all, ko_res::pages::all_length, "index.html");
    std::printf("found %s as %s\n", r ? r->path_a : "nothing", r ? ko_res_media_type(*r) : "-");
    return 0;
}
EOF_MAIN
# The declarations a project writes itself (as the round-trip tests' own
# consumer does), for its generated own_pages.h.
cp "$source_dir/tests/consumer/own/pch.h" "$src/own/pch.h"
cat >"$src/own/main.cpp" <<'EOF_OWN'
#include "pch.h"

#include <cstdio>

namespace ko_res {
void sort_all();
}

int main() {
    ko_res::sort_all();
    for (size_t i = 0; i < ko_res::pages::all_length; ++i)
        std::printf("own %s %s\n", ko_res::pages::all[i]->path_top_a, ko_res::pages::all[i]->date);
    return 0;
}
EOF_OWN
touch -d '2024-05-06 07:08:09 UTC' "$src/pages/index.html"
cat >"$src/CMakeLists.txt" <<EOF_CMAKE
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_subdirectory([[$source_dir]] vorlen)
add_executable(app main.cpp)
target_include_directories(app PRIVATE \${CMAKE_CURRENT_SOURCE_DIR})
vorlen_add_resources(app OUTPUT pages.cpp SOURCES pages)
# The plain form of target_link_libraries, which may not be mixed with the
# keyword form on one target: the kit is linked without either.
find_package(Threads REQUIRED)
add_executable(own own/main.cpp)
target_link_libraries(own Threads::Threads)
target_include_directories(own PRIVATE \${CMAKE_CURRENT_SOURCE_DIR}/own)
target_compile_definitions(own PRIVATE [[GENERATED_HEADER="own_pages.h"]])
vorlen_add_resources(own OUTPUT own_pages.cpp NO_KIT SOURCES pages)
EOF_CMAKE

run_logged "$work/configure.log" 120 cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
run_logged "$work/build.log" 600 cmake --build "$work/build" -j 2
expect_text "the parent's program" "index.html 11
found pages/index.html as text/html" "$(timeout 30 "$work/build/app")"
expect_text "the program with its own declarations" "own index.html Mon, 06 May 2024 07:08:09 GMT" \
    "$(timeout 30 "$work/build/own")"
# NO_KIT: the kit's directory is on no compile line of that program.
own_lines=$(grep -F '"file": "'"$src/own/main.cpp"'"' -B3 "$work/build/compile_commands.json" || true)
[ -n "$own_lines" ] || fail "no compile command for own/main.cpp in compile_commands.json"
! grep -qF -- "-I$source_dir/include" <<<"$own_lines" || fail "NO_KIT still put the kit on the include path"
grep -qF -- "-I$source_dir/include" "$work/build/compile_commands.json" ||
    fail "the kit's include directory is on no compile line: vorlen::kit was not linked"
[ ! -e "$work/build/CPackConfig.cmake" ] || fail "vorlen's package settings reached the parent project"
[ ! -e "$work/build/vorlen/examples" ] || fail "the parent project built vorlen's example server"
[ ! -e "$work/build/vorlen/tests" ] || fail "the parent project configured vorlen's tests"
echo "vorlen used as a subdirectory"
