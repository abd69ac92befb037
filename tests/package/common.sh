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
# day and hour without a leading zero.
http_date() {
    date -u -r "$1" '+%a, %-d %b %Y %-H:%M:%S GMT'
}

# Copies the consumer project to $1 and configures it against the vorlen
# installed in $2 with generator $3, compiler $4; ko_resource.h from $5;
# further arguments go to cmake.
configure_consumer() {
    local src=$1 prefix=$2 generator=$3 cxx=$4 ko_dir=$5 here
    shift 5
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    mkdir -p "$src"
    cp "$here"/consumer/* "$src"/
    run_logged "$src/../configure.log" 120 cmake -S "$src" -B "$src/../build" -G "$generator" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DKO_RESOURCE_DIR="$ko_dir" \
        -DCMAKE_BUILD_TYPE=Debug "$@"
}
