#!/usr/bin/env bash
# Builds the consumer project, which embeds its web/ tree with
# vorlen_add_resources(), and changes the tree between builds: every change
# (a touch, an edit, a time set backwards, a file added, a file removed, a
# name the tool cannot write and its removal) must reach the program at
# the next build, and a build of an untouched tree must not run vorlen nor
# rebuild anything.
#
# Mode "object" is the function's own choice on Linux x86-64: the data
# arrays in res.o, linked as it is. There res.cpp holds no data, and an
# edited asset relinks the program without compiling its bytes: the
# records file may compile again, the program's own source does not. Mode
# "text" passes TEXT: the data arrays in res.cpp.
#
#   rebuild_test.sh <vorlen build dir> <vorlen source dir> <generator> <work dir> <c++ compiler>
#                   [object|text]
# Exits 77 (skipped) for Makefiles where make is missing.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build_dir=$(realpath "$1") source_dir=$(realpath "$2") generator=$3 work=$(realpath -m "$4") cxx=$5
mode=${6:-object}

if [ "$mode" = object ]; then
    case "$(uname -s)-$(uname -m)" in
    Linux-x86_64 | Linux-aarch64) ;;
    *)
        echo "SKIP: the function writes no data object for $(uname -s) on $(uname -m)"
        exit 77
        ;;
    esac
fi

if [ "$generator" = "Unix Makefiles" ] && ! command -v make >/dev/null; then
    echo "SKIP: make not found; Debian's make package brings it"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
run_logged "$work/install.log" 120 cmake --install "$build_dir" --prefix "$work/prefix"

src=$work/src
mkdir -p "$src/web/css"
printf '<p>one</p>\n' >"$src/web/index.html"
printf 'p{}\n' >"$src/web/css/a.css"
touch -d '2024-05-06 07:08:09 UTC' "$src/web/index.html" "$src/web/css/a.css"
text_option=OFF
[ "$mode" = text ] && text_option=ON
configure_consumer "$src" "$work/prefix" "$generator" "$cxx" -DCONSUMER_TEXT=$text_option

out=$work/build
step=0

# Builds; the second argument says whether vorlen must run ("regenerates")
# or must not ("unchanged"), in which case nothing may be rebuilt at all.
build() {
    local what=$1 expect=$2 before_cpp="" before_exe=""
    step=$((step + 1))
    if [ "$expect" = unchanged ]; then
        before_cpp=$(stat -c '%.9Y' "$out/res.cpp")
        before_exe=$(stat -c '%.9Y' "$out/lister")
    fi
    run_logged "$work/build-$step.log" 300 cmake --build "$out" -j 2
    if [ "$expect" = regenerates ]; then
        grep -q 'Embedding resources in res.cpp' "$work/build-$step.log" ||
            fail "$what: the build did not run vorlen (build-$step.log)"
    else
        ! grep -q 'Embedding resources' "$work/build-$step.log" ||
            fail "$what: the build ran vorlen for an untouched tree (build-$step.log)"
        [ "$(stat -c '%.9Y' "$out/res.cpp")" = "$before_cpp" ] || fail "$what: res.cpp was rewritten"
        [ "$(stat -c '%.9Y' "$out/lister")" = "$before_exe" ] || fail "$what: the program was relinked"
    fi
}

listing() {
    timeout 30 "$out/lister"
}

# Where the data arrays are: the object beside res.cpp, which holds none of
# their values, or the values in res.cpp and no object.
data_where_the_mode_puts_it() {
    local values
    values=$(grep -c '0x[0-9a-f]\{16\}' "$out/res.cpp" || true)
    if [ "$mode" = object ]; then
        [ -f "$out/res.o" ] || fail "object mode: no res.o beside res.cpp"
        head -c 96 "$out/res.o" | tail -c 32 | grep -q 'vorlen data object' ||
            fail "object mode: res.o is not a data object"
        [ "$values" = 0 ] || fail "object mode: res.cpp holds $values lines of values"
    else
        [ ! -e "$out/res.o" ] || fail "text mode: a res.o was written"
        [ "$values" != 0 ] || fail "text mode: res.cpp holds no values"
    fi
}

build "first build" regenerates
data_where_the_mode_puts_it
expect_text "listing after the first build" \
"2 files
web/css/a.css css/a.css 4 text/css 0 Mon, 06 May 2024 07:08:09 GMT |p{}\n|
web/index.html index.html 11 text/html 0 Mon, 06 May 2024 07:08:09 GMT |<p>one</p>\n|" "$(listing)"

build "second build of the same tree" unchanged

# The header's text does not change with an asset's time or contents: the
# build leaves that file as it is (same inode and time), so that nothing
# that includes it is compiled again.
header_stamp=$(stat -c '%i %.9Y' "$out/res.h")
touch "$src/web/css/a.css"
build "touch" regenerates
expect_text "listing after a touch" \
"2 files
web/css/a.css css/a.css 4 text/css 0 $(http_date "$src/web/css/a.css") |p{}\n|
web/index.html index.html 11 text/html 0 Mon, 06 May 2024 07:08:09 GMT |<p>one</p>\n|" "$(listing)"

printf '<p>two, and longer</p>\n' >"$src/web/index.html"
build "edit" regenerates
if [ "$mode" = object ]; then
    # The bytes reach the program by its link; what the compiler sees is the
    # records file alone.
    grep -q 'Linking CXX executable lister' "$work/build-$step.log" ||
        fail "edit: the program was not linked again (build-$step.log)"
    ! grep -q 'lister\.cpp\.o' "$work/build-$step.log" ||
        fail "edit: the program's own source was compiled again (build-$step.log)"
    data_where_the_mode_puts_it
fi
[ "$(stat -c '%i %.9Y' "$out/res.h")" = "$header_stamp" ] ||
    fail "touch and edit: res.h was written again though its text is the same"
expect_text "listing after an edit" \
"2 files
web/css/a.css css/a.css 4 text/css 0 $(http_date "$src/web/css/a.css") |p{}\n|
web/index.html index.html 23 text/html 0 $(http_date "$src/web/index.html") |<p>two, and longer</p>\n|" "$(listing)"

# Older than the generated files: a comparison of times alone misses it.
touch -d '2001-02-03 04:05:06 UTC' "$src/web/css/a.css"
build "modification time set backwards" regenerates
expect_text "listing after setting a time backwards" \
"2 files
web/css/a.css css/a.css 4 text/css 0 Sat, 03 Feb 2001 04:05:06 GMT |p{}\n|
web/index.html index.html 23 text/html 0 $(http_date "$src/web/index.html") |<p>two, and longer</p>\n|" "$(listing)"

mkdir "$src/web/js"
printf 'go();\n' >"$src/web/js/app.js"
touch -d '2024-05-06 07:08:09 UTC' "$src/web/js/app.js"
build "file added in a new directory" regenerates
expect_text "listing after adding a file" \
"3 files
web/css/a.css css/a.css 4 text/css 0 Sat, 03 Feb 2001 04:05:06 GMT |p{}\n|
web/index.html index.html 23 text/html 0 $(http_date "$src/web/index.html") |<p>two, and longer</p>\n|
web/js/app.js js/app.js 6 application/javascript 0 Mon, 06 May 2024 07:08:09 GMT |go();\n|" "$(listing)"

rm "$src/web/css/a.css"
build "file removed" regenerates
expected_after_removal="2 files
web/index.html index.html 23 text/html 0 $(http_date "$src/web/index.html") |<p>two, and longer</p>\n|
web/js/app.js js/app.js 6 application/javascript 0 Mon, 06 May 2024 07:08:09 GMT |go();\n|"
expect_text "listing after removing a file" "$expected_after_removal" "$(listing)"

# A name above Latin-1 is left out by the tool: the build fails with its
# message and keeps the program it had.
printf 'x' >"$src/web/$(printf '\xe6\x97\xa5').txt"
step=$((step + 1))
if timeout 300 cmake --build "$out" -j 2 >"$work/build-$step.log" 2>&1; then
    fail "a name the tool cannot write did not fail the build (build-$step.log)"
fi
grep -q 'vorlen could not embed everything for res.cpp (exit 2)' "$work/build-$step.log" ||
    fail "the failed build does not say why (build-$step.log)"
expect_text "listing after the failed build" "$expected_after_removal" "$(listing)"
rm "$src/web/$(printf '\xe6\x97\xa5').txt"
build "name removed again" regenerates
expect_text "listing after removing the name" "$expected_after_removal" "$(listing)"

build "last build of the same tree" unchanged
echo "rebuild with $generator, $mode mode: $step builds checked"
