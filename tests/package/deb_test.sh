#!/usr/bin/env bash
# Makes the Debian package with cpack and checks it: its control fields, the
# files it installs under /usr, its licence and change log, documentation
# compressed the same way by every build, and that the tool unpacked from
# it embeds a file.
#
#   deb_test.sh <vorlen build dir> <vorlen source dir> <work dir>
# Exits 77 (skipped) where dpkg-deb is missing or vorlen is not the top-level project.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build_dir=$(realpath "$1") source_dir=$(realpath "$2") work=$(realpath -m "$3")

make_deb "$build_dir" "$work"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
arch=$(dpkg --print-architecture)

field() {
    dpkg-deb --field "$deb" "$1"
}
[ "$(field Package)" = vorlen ] || fail "Package is '$(field Package)'"
# The project's version with a Debian revision, in the name as well.
deb_version=$(field Version)
case "$deb_version" in
"$version"-[1-9]*) ;;
*) fail "Version is '$deb_version', not $version with a Debian revision" ;;
esac
[ "$(basename "$deb")" = "vorlen_${deb_version}_${arch}.deb" ] || fail "the package is named $(basename "$deb")"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
grep -qE '^[^<>]+ <[^@<> ]+@[^@<> ]+[.][a-z]+>$' <<<"$(field Maintainer)" ||
    fail "Maintainer is not a name and a mail address: '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "no Description"
if command -v dpkg-shlibdeps >/dev/null; then
    depends=$(field Depends)
    for library in libc6 libstdc++6; do
        grep -q "$library" <<<"$depends" || fail "Depends lacks $library: '$depends'"
    done
fi

# Exactly vorlen's own files: nothing from the tests or the example server.
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expect_text "files of the package" "$(sort <<'EOF_FILES'
./usr/bin/vorlen
./usr/include/vorlen/ko_resource.h
./usr/lib/cmake/vorlen/VorlenCheck.cmake
./usr/lib/cmake/vorlen/VorlenGenerate.cmake
./usr/lib/cmake/vorlen/VorlenResources.cmake
./usr/lib/cmake/vorlen/VorlenScan.cmake
./usr/lib/cmake/vorlen/vorlenConfig.cmake
./usr/lib/cmake/vorlen/vorlenConfigVersion.cmake
./usr/share/doc/vorlen/changelog.Debian.gz
./usr/share/doc/vorlen/copyright
./usr/share/lintian/overrides/vorlen
./usr/share/man/man1/vorlen.1.gz
EOF_FILES
)" "$files"

dpkg-deb --extract "$deb" "$work/root"
doc=$work/root/usr/share/doc/vorlen

# The copyright file, in Debian's machine-readable form: the notice and the
# whole text of LICENSE (continuation lines lose their leading space; " ."
# stands for an empty line).
copyright=$doc/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable form: $(head -n 1 "$copyright")"
notice=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
grep -qx "Copyright: $notice" "$copyright" || fail "the copyright file lacks 'Copyright: $notice'"
expect_text "licence text in the copyright file" "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" \
    "$(sed -n '/^License: Expat$/,/^[^ ]/{/^ /p}' "$copyright" | sed -e 's/^ \.$//' -e 's/^ //')"

# The change log's newest entry is this package's version.
newest=$(zcat "$doc/changelog.Debian.gz" | head -n 1)
[[ "$newest" == "vorlen ($deb_version) "* ]] || fail "the change log's newest entry is '$newest', not $deb_version"

# Compressed documentation records neither a name nor a time (the flags and
# the time in the gzip header are zero), and compressing its source again,
# later and from a copy with another date, gives the same bytes.
mkdir -p "$work/again"
check_compressed_reproducibly() {
    local source=$1 packaged=$2 copy
    copy=$work/again/$(basename "$source")
    cp "$source" "$copy"
    touch -d '2001-02-03 04:05:06 UTC' "$copy"
    [ "$(od -An -tu1 -j3 -N5 "$packaged" | tr -s ' ')" = " 0 0 0 0 0" ] ||
        fail "$(basename "$packaged") records a name or a time: $(od -An -tx1 -N10 "$packaged")"
    (cd "$work/again" && cmake -DINPUT="$(basename "$copy")" -DOUTPUT="$copy.gz" \
        -P "$source_dir/cmake/GzipFile.cmake") || fail "GzipFile.cmake failed on $source"
    cmp "$packaged" "$copy.gz" || fail "$(basename "$packaged") compressed again differs"
}
check_compressed_reproducibly "$source_dir/doc/vorlen.1" "$work/root/usr/share/man/man1/vorlen.1.gz"
check_compressed_reproducibly "$build_dir/package/changelog.Debian" "$doc/changelog.Debian.gz"

# The unpacked tool works.
mkdir -p "$work/run/www"
printf 'hello\n' >"$work/run/www/a.txt"
(cd "$work/run" && timeout 30 "$work/root/usr/bin/vorlen" -q out.cpp www) ||
    fail "the packaged vorlen exited with $?"
grep -q '"/www/a.txt"' "$work/run/out.cpp" || fail "the packaged vorlen did not embed www/a.txt"
echo "$(basename "$deb") checked"
