#!/usr/bin/env bash
# Serves the example site from the example server and fetches every file of
# it with curl: the bytes and the headers must be those of the file on
# disk. Then the conditional requests (304 for an If-Modified-Since at or
# after the file's date), 404 for what is not embedded, HEAD, and the
# server's stop after its lifetime.
#
#   fetch_test.sh <server executable, or "" where it is not built> <site dir> <work dir>
# Exits 77 (skipped) where curl or the server is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../package/common.sh"
. "$here/server.sh"

server=$1 site=$(realpath "$2") work=$(realpath -m "$3")

if [ -z "$server" ]; then
    echo "SKIP: the example server is not built: cpp-httplib was not found (Debian: libcpp-httplib-dev), or VORLEN_BUILD_EXAMPLES is OFF"
    exit 77
fi
if ! command -v curl >/dev/null; then
    echo "SKIP: curl not found (Debian: curl)"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
start_server "$server" "$work" 120

# The media type each file of the site must be served as.
declare -A expected_type=(
    [css/site.css]="text/css"
    [data/notes.txt]="text/plain; charset=utf-8"
    [data/site.json]="application/json"
    [favicon.ico]="image/x-icon"
    [fonts/pixel.woff2]="font/woff2"
    [img/logo.svg]="image/svg+xml"
    [img/tiles.png]="image/png"
    [index.html]="text/html"
    [js/app.js]="application/javascript"
)

# fetch <path> [curl options]: sets status, and the headers and body files.
fetch() {
    local path=$1
    shift
    rm -f "$work/headers" "$work/body" # curl writes no file for an empty body
    status=$(curl -sS --max-time 10 --path-as-is -D "$work/headers" -o "$work/body" \
        -w '%{http_code}' "$@" "$base_url$path") || fail "curl $path failed"
}

header() {
    sed -n "s/^$1: \(.*\)\r\$/\1/Ip" "$work/headers"
}

files=$(cd "$site" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expect_text "files of the site" "$(printf '%s\n' "${!expected_type[@]}" | LC_ALL=C sort)" "$files"

for f in $files; do
    fetch "/$f"
    [ "$status" = 200 ] || fail "/$f: status $status"
    cmp -s "$work/body" "$site/$f" || fail "/$f: the bytes differ from the file"
    [ "$(header Content-Type)" = "${expected_type[$f]}" ] ||
        fail "/$f: Content-Type '$(header Content-Type)', not '${expected_type[$f]}'"
    [ "$(header Content-Length)" = "$(stat -c %s "$site/$f")" ] || fail "/$f: Content-Length $(header Content-Length)"
    [ "$(header Last-Modified)" = "$(http_date "$site/$f")" ] ||
        fail "/$f: Last-Modified '$(header Last-Modified)', not '$(http_date "$site/$f")'"
done

# The directory serves its index.html, also with the path percent-encoded.
fetch /
[ "$status" = 200 ] && cmp -s "$work/body" "$site/index.html" || fail "/ does not serve index.html ($status)"
fetch /%69ndex.html
[ "$status" = 200 ] && cmp -s "$work/body" "$site/index.html" || fail "/%69ndex.html: status $status"

# Conditional requests.
file=css/site.css
date=$(http_date "$site/$file")
mtime=$(stat -c %Y "$site/$file")
fetch "/$file" -H "If-Modified-Since: $date"
[ "$status" = 304 ] || fail "If-Modified-Since with the date itself: status $status"
[ ! -e "$work/body" ] || fail "a 304 answer has a body"
[ "$(header Last-Modified)" = "$date" ] || fail "a 304 answer lacks Last-Modified"
fetch "/$file" -H "If-Modified-Since: ${date,,}"
[ "$status" = 304 ] || fail "If-Modified-Since in lower case: status $status"
fetch "/$file" -H "If-Modified-Since: $(date -u -d "@$mtime" '+%a, %-d %b %Y %-H:%M:%S GMT')"
[ "$status" = 304 ] || fail "If-Modified-Since with day and hour without leading zeros: status $status"
fetch "/$file" -H "If-Modified-Since: $(date -u -d "@$((mtime + 86400))" '+%a, %d %b %Y %H:%M:%S GMT')"
[ "$status" = 304 ] || fail "If-Modified-Since a day later: status $status"
fetch "/$file" -H "If-Modified-Since: $(date -u -d "@$((mtime - 1))" '+%a, %d %b %Y %H:%M:%S GMT')"
[ "$status" = 200 ] && cmp -s "$work/body" "$site/$file" || fail "If-Modified-Since a second earlier: status $status"
fetch "/$file" -H "If-Modified-Since: yesterday"
[ "$status" = 200 ] || fail "If-Modified-Since that is no date: status $status"

# Anything that is not an embedded file.
for path in /missing.html /css/ /css /index.htm /INDEX.HTML /../index.html /site/index.html \
    "/index.html%00.png" /%E6%97%A5.txt; do
    fetch "$path"
    [ "$status" = 404 ] || fail "$path: status $status, not 404"
done

# HEAD: the headers of GET, no body.
fetch /img/tiles.png --head
[ "$status" = 200 ] || fail "HEAD: status $status"
[ "$(header Content-Length)" = "$(stat -c %s "$site/img/tiles.png")" ] || fail "HEAD: Content-Length"
[ "$(header Content-Type)" = image/png ] || fail "HEAD: Content-Type"

grep -q '^GET /js/app.js 200$' "$work/server.log" || fail "the server did not log the requests"
stop_server

# The server stops by itself at the end of its lifetime.
start_server "$server" "$work" 1
for _ in $(seq 100); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$server_pid" 2>/dev/null; then
    fail "the server still runs 10 s after a lifetime of 1 s"
fi
wait "$server_pid" || fail "the server ended its lifetime with status $?"
server_pid=
echo "fetched $(wc -w <<<"$files") files with their headers"
