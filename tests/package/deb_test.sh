#!/usr/bin/env bash
# Makes the Debian package with cpack and checks it: its control fields,
# the files it installs under /usr, and that the tool unpacked from it
# embeds a file.
#
#   deb_test.sh <vorlen build dir> <work dir>
# Exits 77 (skipped) where dpkg-deb is missing or vorlen is not the top-level project.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build_dir=$(realpath "$1") work=$(realpath -m "$2")

if ! command -v dpkg-deb >/dev/null; then
    echo "SKIP: dpkg-deb not found; a .deb can only be checked on Debian and its kin"
    exit 77
fi

if [ ! -f "$build_dir/CPackConfig.cmake" ]; then
    echo "SKIP: no CPackConfig.cmake: vorlen is built as part of another project"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
run_logged "$work/cpack.log" 300 cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$work/vorlen_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work")"

field() {
    dpkg-deb --field "$deb" "$1"
}
[ "$(field Package)" = vorlen ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
if command -v dpkg-shlibdeps >/dev/null; then
    depends=$(field Depends)
    for library in libc6 libstdc++6; do
        grep -q "$library" <<<"$depends" || fail "Depends lacks $library: '$depends'"
    done
fi

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/vorlen ./usr/share/man/man1/vorlen.1.gz ./usr/lib/cmake/vorlen/vorlenConfig.cmake \
    ./usr/lib/cmake/vorlen/vorlenConfigVersion.cmake ./usr/lib/cmake/vorlen/VorlenResources.cmake \
    ./usr/lib/cmake/vorlen/VorlenScan.cmake ./usr/lib/cmake/vorlen/VorlenGenerate.cmake; do
    grep -qx -- "$path" <<<"$contents" || fail "the package lacks $path; it holds:
$contents"
done
# Only vorlen's own files: nothing from the tests or the example server.
unexpected=$(grep -v -e '/$' -e '^./usr/bin/vorlen$' -e '^./usr/share/man/man1/vorlen.1.gz$' \
    -e '^./usr/lib/cmake/vorlen/' <<<"$contents" || true)
[ -z "$unexpected" ] || fail "the package holds more than vorlen: $unexpected"

# The unpacked tool works.
dpkg-deb --extract "$deb" "$work/root"
mkdir -p "$work/run/www"
printf 'hello\n' >"$work/run/www/a.txt"
(cd "$work/run" && timeout 30 "$work/root/usr/bin/vorlen" -q out.cpp www) ||
    fail "the packaged vorlen exited with $?"
grep -q '"/www/a.txt"' "$work/run/out.cpp" || fail "the packaged vorlen did not embed www/a.txt"
echo "$(basename "$deb") checked"
