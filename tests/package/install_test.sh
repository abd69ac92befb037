#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it: the files are in
# place (the licence too), the installed tool runs, the man page renders
# and documents every switch the tool knows and every exit code,
# find_package(vorlen) honours the version, a consumer project builds with
# vorlen_add_resources() and its program holds the embedded files, and the
# function refuses a second call on one target; the README's first program
# builds and runs against it.
#
#   install_test.sh <vorlen build dir> <vorlen source dir> <work dir> <c++ compiler>
set -euo pipefail
. "$(dirname "$0")/common.sh"

build_dir=$(realpath "$1") source_dir=$(realpath "$2") work=$(realpath -m "$3") cxx=$4

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
run_logged "$work/install.log" 120 cmake --install "$build_dir" --prefix "$prefix"

# The files, where find_package and man look for them.
[ -x "$prefix/bin/vorlen" ] || fail "bin/vorlen is not installed"
man_page=$prefix/share/man/man1/vorlen.1.gz
[ -f "$man_page" ] || fail "share/man/man1/vorlen.1.gz is not installed"
config=$(find "$prefix" -name vorlenConfig.cmake)
case "$config" in
"$prefix"/lib*/cmake/vorlen/vorlenConfig.cmake) ;;
*) fail "vorlenConfig.cmake is not where find_package looks: '$config'" ;;
esac
config_dir=$(dirname "$config")
for f in vorlenConfigVersion.cmake VorlenResources.cmake VorlenScan.cmake VorlenCheck.cmake \
    VorlenGenerate.cmake; do
    [ -f "$config_dir/$f" ] || fail "$f is not installed beside vorlenConfig.cmake"
done
# The licence and the change log; lintian's overrides only in the .deb.
for f in copyright changelog.Debian.gz; do
    [ -f "$prefix/share/doc/vorlen/$f" ] || fail "share/doc/vorlen/$f is not installed"
done
[ ! -e "$prefix/share/lintian" ] || fail "a plain install holds lintian's overrides"
[ -f "$prefix/include/vorlen/ko_resource.h" ] || fail "the kit's include/vorlen/ko_resource.h is not installed"

# The installed tool runs: with no argument it prints its usage and exits 0.
usage=$(timeout 30 "$prefix/bin/vorlen") || fail "the installed vorlen exited with $?"
grep -q '::usage::' <<<"$usage" || fail "the installed vorlen printed no usage: $usage"

# The man page: well formed, and it documents what the tool says it knows.
if command -v groff >/dev/null; then
    warnings=$(zcat "$man_page" | groff -t -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns about the man page: $warnings"
    page=$(zcat "$man_page" | groff -t -man -Tutf8 -P-cbou 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS ARGUMENTS "EXIT STATUS" "GENERATED CODE" CMAKE EXAMPLES NOTES; do
        grep -q "^$section\$" <<<"$page" || fail "the man page has no section $section"
    done
    switches=$(grep -oE '^'$'\t''-[a-z]' <<<"$usage" | tr -d '\t')
    [ "$(wc -l <<<"$switches")" -ge 6 ] || fail "could not read the switches from the usage: $usage"
    for s in $switches; do
        grep -qE "^ +$s( |,|$)" <<<"$page" || fail "the man page does not describe $s"
    done
    exit_status=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$page")
    for code in 0 1 2 255; do
        grep -qE "^ +$code\$|^ +$code  " <<<"$exit_status" || fail "the man page does not list exit code $code"
    done
else
    echo "groff not found: the man page is not rendered"
fi

# find_package: the version of this build, and no other major version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
mkdir -p "$work/versions"
cat >"$work/versions/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(versions LANGUAGES NONE)
find_package(vorlen 1 REQUIRED)
message(STATUS "found vorlen ${vorlen_VERSION}")
get_target_property(location vorlen::vorlen IMPORTED_LOCATION)
message(STATUS "executable ${location}")
if(NOT COMMAND vorlen_add_resources)
  message(FATAL_ERROR "vorlen_add_resources() is not defined")
endif()
get_target_property(kit_include vorlen::kit INTERFACE_INCLUDE_DIRECTORIES)
message(STATUS "kit ${kit_include}")
find_package(vorlen 2 QUIET)
if(vorlen_FOUND)
  message(FATAL_ERROR "find_package(vorlen 2) accepted version ${vorlen_VERSION}")
endif()
EOF
run_logged "$work/versions.log" 60 cmake -S "$work/versions" -B "$work/versions/build" \
    -DCMAKE_PREFIX_PATH="$prefix"
grep -q -- "-- found vorlen $version\$" "$work/versions.log" || fail "find_package did not find version $version"
grep -q -- "-- executable $prefix/bin/vorlen\$" "$work/versions.log" ||
    fail "vorlen::vorlen is not the installed executable"
grep -q -- "-- kit $prefix/include\$" "$work/versions.log" ||
    fail "vorlen::kit does not name the installed include directory"

# A consumer project built against the prefix, with the installed kit that
# vorlen_add_resources links. Its tree lies one directory down (SOURCES
# site/web) and is still recorded from web/ on; two of its names make the
# same identifier, which the tool reports in the build log.
src=$work/src
web=$src/site/web
mkdir -p "$web/img"
printf '<h1>hi</h1>\n' >"$web/index.html"
printf '\xef\xbb\xbfnote\n' >"$web/note.txt"
printf '\x89PNG\r\n\x1a\n' >"$web/img/a.png"
printf 'a\n' >"$web/a-b.txt"
printf 'b\n' >"$web/a_b.txt"
touch -d '2024-05-06 07:08:09 UTC' "$web"/*.* "$web/img/a.png"
configure_consumer "$src" "$prefix" Ninja "$cxx" -DWEB_SOURCE=site/web
run_logged "$work/build.log" 300 cmake --build "$work/build"
expect_text "listing of the consumer" \
"5 files
web/a-b.txt a-b.txt 2 text/plain 0 Mon, 06 May 2024 07:08:09 GMT |a\n|
web/a_b.txt a_b.txt 2 text/plain 0 Mon, 06 May 2024 07:08:09 GMT |b\n|
web/img/a.png img/a.png 8 image/png 0 Mon, 06 May 2024 07:08:09 GMT |"$'\x89'"PNG"$'\r'"\n"$'\x1a'"\n|
web/index.html index.html 12 text/html 0 Mon, 06 May 2024 07:08:09 GMT |<h1>hi</h1>\n|
web/note.txt note.txt 8 text/plain 1 Mon, 06 May 2024 07:08:09 GMT |"$'\xef\xbb\xbf'"note\n|" "$(timeout 30 "$work/build/lister")"
grep -q 'renamed duplicate name \[web/a_b.txt\]' "$work/build.log" ||
    fail "the build log does not show the tool's message about the duplicate name (build.log)"

# The README's first program, examples/hello, built as its build file
# stands against the installed vorlen, prints the page it embeds.
hello=$work/hello
cp -r "$source_dir/examples/hello" "$hello"
run_logged "$work/hello-configure.log" 120 cmake -S "$hello" -B "$hello/build" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx"
run_logged "$work/hello-build.log" 300 cmake --build "$hello/build"
expect_text "output of examples/hello" \
"www/index.html: text/html, 15 bytes, Last-Modified: $(http_date "$hello/www/index.html")
<h1>hello</h1>" "$(timeout 30 "$hello/build/hello")"

# One call per target: a second one stops the configuration with a reason.
mkdir -p "$work/twice"
cat >"$work/twice/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(twice LANGUAGES CXX)
find_package(vorlen 1 REQUIRED)
add_executable(server main.cpp)
vorlen_add_resources(server OUTPUT one.cpp SOURCES a)
vorlen_add_resources(server OUTPUT two.cpp SOURCES b)
EOF
if timeout 60 cmake -S "$work/twice" -B "$work/twice/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" >"$work/twice.log" 2>&1; then
    fail "a second vorlen_add_resources() on one target was accepted"
fi
grep -q 'the target already embeds' "$work/twice.log" || {
    cat "$work/twice.log" >&2
    fail "the second call failed without its reason"
}
echo "installed into $prefix and used it"
