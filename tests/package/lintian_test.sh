#!/usr/bin/env bash
# Makes the Debian package with cpack and runs lintian on it: any error or
# warning fails. Informational tags are shown, not judged.
#
#   lintian_test.sh <vorlen build dir> <work dir>
# Exits 77 (skipped) where lintian or dpkg-deb is missing or vorlen is not
# the top-level project.
set -euo pipefail
. "$(dirname "$0")/common.sh"

build_dir=$(realpath "$1") work=$(realpath -m "$2")

if ! command -v lintian >/dev/null; then
    echo "SKIP: lintian not found (Debian package lintian); the .deb is not checked by it"
    exit 77
fi
make_deb "$build_dir" "$work"

# lintian's status would judge only errors; with --fail-on none it says
# whether lintian ran, and the tags are judged here.
run_logged "$work/lintian.log" 300 lintian --fail-on none --display-info "$deb"
cat "$work/lintian.log"
tags=$(grep -E '^[EW]: ' "$work/lintian.log" || true)
[ -z "$tags" ] || fail "lintian reports errors or warnings on $(basename "$deb"):
$tags"
echo "lintian: no errors or warnings on $(basename "$deb")"
