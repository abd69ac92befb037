#!/usr/bin/env bash
# Builds the consumer project, which embeds its web/ tree with
# vorlen_add_resources(), and changes the tree between builds: every change
# (a touch, an edit, a time set backwards, a file added, a file removed, a
# file whose name holds ';' added, edited and removed, a name the tool
# cannot write and its removal) must reach the program at the next build,
# a build of an untouched tree must not run vorlen nor rebuild anything,
# and files the consumer's EXCLUDE patterns match stay out. Last, two
# builds of copies of the tree with different file times give the same
# generated files under one SOURCE_DATE_EPOCH.
#
# Tracking "depfile" is what the function does with Ninja and Makefiles:
# the build tool reads the files and directories the last run walked from
# its dependency file. There a time set backwards is seen where the file is
# replaced (as rsync, tar and cp over a removed file do: its directory
# changes), not where only its time is set in place, which make and ninja
# see for no input. Tracking "scan" sets VORLEN_RESOURCES_SCAN: the
# function lists the tree at every build, and sees that too. The ninja
# variant with "cmp0116-old" has the consumer ask for the old handling of
# dependency files, which the function must not follow.
#
# Mode "object" is the function's own choice on Linux x86-64: the data
# arrays in res.o, linked as it is. There res.cpp holds no data, and an
# edited asset relinks the program without compiling its bytes: the
# records file may compile again, the program's own source does not. Mode
# "text" passes TEXT: the data arrays in res.cpp.
#
#   rebuild_test.sh <vorlen build dir> <vorlen source dir> <generator> <work dir> <c++ compiler>
#                   [object|text] [depfile|scan|cmp0116-old]
# Exits 77 (skipped) for Makefiles where make is missing.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build_dir=$(realpath "$1") source_dir=$(realpath "$2") generator=$3 work=$(realpath -m "$4") cxx=$5
mode=${6:-object} tracking=${7:-depfile}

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
consumer_options=(-DCONSUMER_TEXT=OFF)
[ "$mode" = text ] && consumer_options=(-DCONSUMER_TEXT=ON)
case $tracking in
scan) consumer_options+=(-DVORLEN_RESOURCES_SCAN=ON) ;;
cmp0116-old) consumer_options+=(-DCONSUMER_CMP0116_OLD=ON) ;;
esac
# Set by a pipeline that runs this test, it would clamp the dates below.
unset SOURCE_DATE_EPOCH
configure_consumer "$src" "$work/prefix" "$generator" "$cxx" "${consumer_options[@]}"

out=$work/build
step=0
state=$out/CMakeFiles/lister.vorlen/res_cpp
if [ "$tracking" = scan ]; then
    [ ! -e "$state/parts" ] || fail "scan: dependency files were written"
    grep -rq 'lister_vorlen_scan' "$out" || fail "scan: no scan target"
fi

# Builds; the second argument says whether vorlen must run ("regenerates")
# or must not ("unchanged"), in which case nothing may be rebuilt at all.
build() {
    local what=$1 expect=$2 before_cpp="" before_exe=""
    step=$((step + 1))
    if [ "$expect" != regenerates ]; then
        before_cpp=$(stat -c '%.9Y' "$out/res.cpp" "$out/res.h")
        before_exe=$(stat -c '%.9Y' "$out/lister")
    fi
    run_logged "$work/build-$step.log" 300 cmake --build "$out" -j 2
    if [ "$expect" != unchanged ]; then
        grep -q 'Embedding resources in res.cpp' "$work/build-$step.log" ||
            fail "$what: the build did not run vorlen (build-$step.log)"
    else
        ! grep -q 'Embedding resources' "$work/build-$step.log" ||
            fail "$what: the build ran vorlen for an untouched tree (build-$step.log)"
        # The scan is a step of every build.
        if [ "$generator" = Ninja ] && [ "$tracking" != scan ]; then
            grep -q 'ninja: no work to do' "$work/build-$step.log" ||
                fail "$what: ninja found work to do (build-$step.log)"
        fi
    fi
    if [ "$expect" != regenerates ]; then
        # "same": the run made what the build already had, and left it.
        [ "$(stat -c '%.9Y' "$out/res.cpp" "$out/res.h")" = "$before_cpp" ] ||
            fail "$what: res.cpp or res.h was rewritten"
        [ "$(stat -c '%.9Y' "$out/lister")" = "$before_exe" ] || fail "$what: the program was relinked"
    fi
    if [ "$tracking" != scan ] && [ "$expect" != unchanged ]; then
        [ -f "$state/parts/0.d" ] || fail "$what: no dependency files after the run"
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

# Older than the generated files: a comparison of the file's time alone
# misses it.
if [ "$tracking" = scan ]; then
    touch -d '2001-02-03 04:05:06 UTC' "$src/web/css/a.css"
else
    cp -p "$src/web/css/a.css" "$src/web/css/a.css.new"
    touch -d '2001-02-03 04:05:06 UTC' "$src/web/css/a.css.new"
    mv "$src/web/css/a.css.new" "$src/web/css/a.css"
fi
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

# What the EXCLUDE patterns match is left out: the run makes what the
# build has, and leaves it.
printf 'old\n' >"$src/web/index.html~"
printf '{}\n' >"$src/web/js/app.js.map"
build "excluded files added" same
expect_text "listing after adding excluded files" "$expected_after_removal" "$(listing)"

# A name with ';' (which a dependency file cannot hold, and a CMake list
# splits) is embedded, and an edit in place that keeps its time order
# reaches the program like any other.
semi="$src/web/a;b.txt"
printf 'one\n' >"$semi"
touch -d '2024-05-06 07:08:09 UTC' "$semi"
build "file with ';' added" regenerates
expect_text "listing after adding a file with ';'" "3 files
web/a;b.txt a;b.txt 4 text/plain 0 Mon, 06 May 2024 07:08:09 GMT |one\n|
${expected_after_removal#2 files
}" "$(listing)"
build "untouched tree with a file with ';'" unchanged
printf 'two!\n' >"$semi"
build "file with ';' edited in place" regenerates
expect_text "listing after editing a file with ';'" "3 files
web/a;b.txt a;b.txt 5 text/plain 0 $(http_date "$semi") |two!\n|
${expected_after_removal#2 files
}" "$(listing)"
rm "$semi"
build "file with ';' removed" regenerates
expect_text "listing after removing a file with ';'" "$expected_after_removal" "$(listing)"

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

# Two copies of the tree, their files dated differently (both later than
# the epoch), built apart under one SOURCE_DATE_EPOCH: the same files.
for copy in a b; do
    mkdir -p "$work/repro-$copy/src"
    cp -r "$src/web" "$work/repro-$copy/src/web"
done
find "$work/repro-a/src/web" -type f -exec touch -d '2025-01-02 03:04:05 UTC' {} +
find "$work/repro-b/src/web" -type f -exec touch -d '2026-06-07 08:09:10 UTC' {} +
for copy in a b; do
    configure_consumer "$work/repro-$copy/src" "$work/prefix" "$generator" "$cxx" \
        "${consumer_options[@]}"
    SOURCE_DATE_EPOCH=1577836800 run_logged "$work/repro-$copy.log" 300 \
        cmake --build "$work/repro-$copy/build" -j 2
done
for file in res.cpp res.h res.o; do
    [ -e "$work/repro-a/build/$file" ] || [ "$file" = res.o ] || fail "SOURCE_DATE_EPOCH: no $file"
    [ -e "$work/repro-a/build/$file" ] || continue
    cmp -s "$work/repro-a/build/$file" "$work/repro-b/build/$file" ||
        fail "SOURCE_DATE_EPOCH: $file differs between the two copies"
done
reproducible_listing="2 files
web/index.html index.html 23 text/html 0 Wed, 01 Jan 2020 00:00:00 GMT |<p>two, and longer</p>\n|
web/js/app.js js/app.js 6 application/javascript 0 Wed, 01 Jan 2020 00:00:00 GMT |go();\n|"
expect_text "listing of a copy built under SOURCE_DATE_EPOCH" "$reproducible_listing" \
    "$(timeout 30 "$work/repro-b/build/lister")"

# A malformed SOURCE_DATE_EPOCH fails the build, saying so, and the
# program stays as it was.
touch "$work/repro-b/src/web/index.html"
if SOURCE_DATE_EPOCH=soon timeout 300 cmake --build "$work/repro-b/build" -j 2 \
    >"$work/repro-bad.log" 2>&1; then
    fail "a malformed SOURCE_DATE_EPOCH did not fail the build (repro-bad.log)"
fi
grep -q 'SOURCE_DATE_EPOCH is not a whole number of seconds since 1970 \[soon\]' \
    "$work/repro-bad.log" || fail "the build with a malformed SOURCE_DATE_EPOCH does not say why"
expect_text "listing after a malformed SOURCE_DATE_EPOCH" "$reproducible_listing" \
    "$(timeout 30 "$work/repro-b/build/lister")"

echo "rebuild with $generator, $mode mode, $tracking tracking: $step builds checked"
