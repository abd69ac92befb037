# Shared by the package and server tests: failure reports, bounded commands
# and the consumer project.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Compares a text with the expected one, printing the difference.
expect_text() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        echo "--- expected $what" >&2
        printf '%s\n' "$expected" >&2
        echo "--- actual $what" >&2
        printf '%s\n' "$actual" >&2
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
        fail "$what differs"
    fi
}

# Runs a command with a time limit, its output into a log that is shown
# when it fails.
run_logged() {
    local log=$1 limit=$2
    shift 2
    if ! timeout "$limit" "$@" >"$log" 2>&1; then
        cat "$log" >&2
        fail "$* (see above)"
    fi
}

# The HTTP date a record carries for a file: its modification time in UTC,
# as an IMF-fixdate (every field of two digits).
http_date() {
    date -u -r "$1" '+%a, %d %b %Y %H:%M:%S GMT'
}

# Copies the consumer project to $1 and configures it against the vorlen
# installed in $2 with generator $3, compiler $4; further arguments go to
# cmake.
configure_consumer() {
    local src=$1 prefix=$2 generator=$3 cxx=$4 here
    shift 4
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    mkdir -p "$src"
    cp "$here"/consumer/* "$src"/
    run_logged "$src/../configure.log" 120 cmake -S "$src" -B "$src/../build" -G "$generator" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_BUILD_TYPE=Debug "$@"
}

# Makes the Debian package of the vorlen build in $1 with cpack, in the work
# directory $2 (emptied first), and sets deb to its path. Exits 77
# (skipped) where dpkg-deb is missing or vorlen is not the top-level project.
make_deb() {
    local build_dir=$1 work=$2 debs
    if ! command -v dpkg-deb >/dev/null; then
        echo "SKIP: dpkg-deb not found; a .deb can only be made on Debian and its kin"
        exit 77
    fi
    if [ ! -f "$build_dir/CPackConfig.cmake" ]; then
        echo "SKIP: no CPackConfig.cmake: vorlen is built as part of another project"
        exit 77
    fi
    rm -rf "$work"
    mkdir -p "$work"
    run_logged "$work/cpack.log" 300 cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work"
    debs=("$work"/*.deb)
    [ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "cpack did not make one .deb: $(ls "$work")"
    deb=${debs[0]}
}
