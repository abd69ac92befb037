# Starts the example server on a free loopback port and stops it when the
# test script exits. The server also stops by itself after --lifetime.

# start_server <server> <work dir> <lifetime>: sets server_pid and base_url.
start_server() {
    local server=$1 work=$2 lifetime=$3 waited=0
    rm -f "$work/port"
    "$server" --host 127.0.0.1 --port 0 --port-file "$work/port" --lifetime "$lifetime" \
        >>"$work/server.log" 2>&1 &
    server_pid=$!
    trap stop_server EXIT
    while [ ! -s "$work/port" ]; do
        kill -0 "$server_pid" 2>/dev/null || {
            cat "$work/server.log" >&2
            fail "the server ended before it listened"
        }
        [ "$waited" -lt 100 ] || fail "the server did not listen within 10 s"
        sleep 0.1
        waited=$((waited + 1))
    done
    base_url="http://127.0.0.1:$(cat "$work/port")"
}

stop_server() {
    if [ -n "${server_pid:-}" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}

# fetch_siblings <site dir> <dir>: the precompressed siblings the server
# holds for the site's files, into <dir> as <file>.gz and <file>.br: each
# asked for by a request that accepts only that coding, which the server
# answers with it only when the sibling exists (every answer is a 200).
fetch_siblings() {
    local site=$1 dir=$2 f coding suffix
    while read -r f; do
        mkdir -p "$dir/$(dirname "$f")"
        for coding in gzip br; do
            suffix=gz
            [ $coding = gzip ] || suffix=br
            curl -s -H "Accept-Encoding: $coding" -D "$dir/.headers" -o "$dir/$f.$suffix" \
                "$base_url/$f"
            grep -qi "^content-encoding: $coding" "$dir/.headers" || rm -f "$dir/$f.$suffix"
        done
    done < <(cd "$site" && find . -type f | sed 's|^\./||')
    rm -f "$dir/.headers"
}
