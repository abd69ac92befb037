#!/usr/bin/env bash
# Serves the example site from the example server and fetches every file of
# it with curl: the bytes and the headers must be those of the file on
# disk. Then the precompressed siblings vorlen made and the negotiation
# over them (Accept-Encoding with weights, Content-Encoding, Vary), the
# conditional requests (304 for an If-Modified-Since at or after the file's
# date), 404 for what is not embedded, HEAD, and the server's stop after its
# lifetime.
#
#   fetch_test.sh <server executable, or "" where it is not built> <site dir> <work dir>
# Exits 77 (skipped) where curl, gzip, brotli or the server is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../package/common.sh"
. "$here/server.sh"

server=$1 site=$(realpath "$2") work=$(realpath -m "$3")

if [ -z "$server" ]; then
    echo "SKIP: the example server is not built: cpp-httplib was not found (Debian: libcpp-httplib-dev), or VORLEN_BUILD_EXAMPLES is OFF"
    exit 77
fi
for tool in curl gzip brotli; do
    if ! command -v $tool >/dev/null; then
        echo "SKIP: $tool not found (Debian: $tool); .ci/run installs it"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work"
start_server "$server" "$work" 120
# What the server embeds: the site's files and the siblings it answers with.
embedded=$work/embedded
mkdir -p "$embedded"
cp -a "$site/." "$embedded/"
fetch_siblings "$site" "$embedded"
if [ ! -e "$embedded/js/app.js.br" ]; then
    echo "SKIP: the example server was built without brotli siblings: this vorlen has no brotli (Debian: libbrotli-dev)"
    exit 77
fi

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

# expect_answer <label> <file of the site> <coding, or "" for none> <expected
# body file>: the answer fetched last is the file's, sent in that coding.
expect_answer() {
    local label=$1 f=$2 coding=$3 body=$4 vary=
    [ "$status" = 200 ] || fail "$label: status $status"
    cmp -s "$work/body" "$body" || fail "$label: the bytes are not those of $body"
    [ "$(header Content-Encoding)" = "$coding" ] ||
        fail "$label: Content-Encoding '$(header Content-Encoding)', not '$coding'"
    [ "$(header Content-Type)" = "${expected_type[$f]}" ] ||
        fail "$label: Content-Type '$(header Content-Type)', not '${expected_type[$f]}'"
    [ "$(header Content-Length)" = "$(stat -c %s "$body")" ] ||
        fail "$label: Content-Length $(header Content-Length)"
    [ "$(header Last-Modified)" = "$(http_date "$site/$f")" ] ||
        fail "$label: Last-Modified '$(header Last-Modified)', not '$(http_date "$site/$f")'"
    if [ -n "${siblings[$f]:-}" ]; then vary=Accept-Encoding; fi
    [ "$(header Vary)" = "$vary" ] || fail "$label: Vary '$(header Vary)', not '$vary'"
}

# The siblings vorlen makes: beside the text files that compress by at
# least a tenth and 512 bytes, not beside the small ones (the logo of 336
# bytes) nor the images, font and icon.
declare -A siblings=(
    [css/site.css]="br gz"
    [index.html]="br gz"
    [js/app.js]="br gz"
)
expect_text "files embedded" \
    "$(for f in $files; do
        echo "$f"
        for s in ${siblings[$f]:-}; do echo "$f.$s"; done
    done | LC_ALL=C sort)" \
    "$(cd "$embedded" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
for f in "${!siblings[@]}"; do
    gzip -dc <"$embedded/$f.gz" | cmp -s - "$site/$f" || fail "$f.gz does not decompress to $f"
    brotli -dc <"$embedded/$f.br" | cmp -s - "$site/$f" || fail "$f.br does not decompress to $f"
    size=$(stat -c %s "$site/$f")
    for s in gz br; do
        [ "$(($(stat -c %s "$embedded/$f.$s") * 10))" -le "$((size * 9))" ] ||
            fail "$f.$s saves less than a tenth"
    done
    # A gzip member without a file name (flag bit 3) and with a zero time, so
    # that every build makes the same bytes.
    [ "$(od -An -tx1 -j3 -N5 "$embedded/$f.gz" | tr -d ' \n')" = 0000000000 ] ||
        fail "$f.gz records a name or a time"
done

# Without Accept-Encoding, every file as it is on disk.
for f in $files; do
    fetch "/$f"
    expect_answer "/$f" "$f" "" "$site/$f"
done

# Accepting both codings, every file in the best coding it has a sibling
# for; accepting gzip alone, in gzip where it can. Nothing is compressed at
# run time: a file without siblings goes out as it is.
for f in $files; do
    best= best_body=$site/$f gzip_coding= gzip_body=$site/$f
    if [ -n "${siblings[$f]:-}" ]; then
        best=br best_body=$embedded/$f.br gzip_coding=gzip gzip_body=$embedded/$f.gz
    fi
    fetch "/$f" -H "Accept-Encoding: gzip, deflate, br"
    expect_answer "/$f accepting gzip and br" "$f" "$best" "$best_body"
    fetch "/$f" -H "Accept-Encoding: gzip"
    expect_answer "/$f accepting gzip" "$f" "$gzip_coding" "$gzip_body"
    # curl's own decoding gives back the file.
    curl -sS --max-time 10 --compressed -o "$work/decoded" "$base_url/$f" || fail "curl --compressed /$f failed"
    cmp -s "$work/decoded" "$site/$f" || fail "/$f: curl --compressed does not give the file"
done

# Accept-Encoding values for a file with both siblings, and the coding each
# gets ("" for the file itself): weights, q=0, "*", identity, letter case,
# whitespace and malformed elements.
f=js/app.js
negotiations=(
    "br|br"
    "gzip, br|br"
    "br;q=0.5, gzip|gzip"
    "br;q=0, gzip;q=0.1|gzip"
    "gzip;q=0.5, br;q=0.5|br"
    "gzip;q=0, br;q=0|"
    "identity, gzip;q=0.9|"
    "identity;q=0.5, gzip;q=0.9|gzip"
    "*|br"
    "*;q=0.5, br;q=0|gzip"
    "*;q=0|"
    "identity;q=0, gzip;q=0|"
    "GZip|gzip"
    "x-gzip|gzip"
    "deflate, zstd|"
    "	gzip ;  q=0.5 ,br;q=0.4	|gzip"
    "gzip;q=2, br;q=abc|"
    "gzip;q=0.5;q=1, br;q=0.1|br"
    "gzip;level=9|gzip"
)
for row in "${negotiations[@]}"; do
    value=${row%|*} coding=${row##*|}
    case $coding in
    br) body=$embedded/$f.br ;;
    gzip) body=$embedded/$f.gz ;;
    *) body=$site/$f ;;
    esac
    fetch "/$f" -H "Accept-Encoding: $value"
    expect_answer "/$f with Accept-Encoding '$value'" "$f" "$coding" "$body"
done
# An empty value asks for no coding; two field lines make one list.
fetch "/$f" -H "Accept-Encoding;"
expect_answer "/$f with an empty Accept-Encoding" "$f" "" "$site/$f"
fetch "/$f" -H "Accept-Encoding: br;q=0.1" -H "Accept-Encoding: gzip"
expect_answer "/$f with two Accept-Encoding lines" "$f" gzip "$embedded/$f.gz"
# The directory's index.html negotiates as well.
fetch / -H "Accept-Encoding: gzip"
expect_answer "/ accepting gzip" index.html gzip "$embedded/index.html.gz"

# A sibling asked for by its own path is that file, whatever is accepted:
# no Content-Encoding, no Vary, the media type of its own name, the date of
# its file.
for f in "${!siblings[@]}"; do
    for s in gz br; do
        fetch "/$f.$s" -H "Accept-Encoding: gzip, br"
        type=application/octet-stream
        [ $s = br ] || type=application/x-gzip
        [ "$status" = 200 ] || fail "/$f.$s: status $status"
        cmp -s "$work/body" "$embedded/$f.$s" || fail "/$f.$s: the bytes are not the sibling's"
        if [ $s = gz ]; then unpack="gzip -dc"; else unpack="brotli -dc"; fi
        $unpack <"$work/body" | cmp -s - "$site/$f" || fail "/$f.$s: does not decompress to $f"
        [ -z "$(header Content-Encoding)" ] || fail "/$f.$s: Content-Encoding $(header Content-Encoding)"
        [ -z "$(header Vary)" ] || fail "/$f.$s: Vary $(header Vary)"
        [ "$(header Content-Type)" = "$type" ] || fail "/$f.$s: Content-Type $(header Content-Type)"
        [ "$(header Last-Modified)" = "$(http_date "$site/$f")" ] || fail "/$f.$s: Last-Modified"
    done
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
# With a coding accepted: the 304 of a file with siblings says Vary, and no
# Content-Encoding (it sends no content); a length, when given, is that of
# the sibling a 200 would send. An earlier date gets the sibling.
fetch "/$file" -H "If-Modified-Since: $date" -H "Accept-Encoding: gzip"
[ "$status" = 304 ] || fail "If-Modified-Since accepting gzip: status $status"
[ ! -e "$work/body" ] || fail "a 304 answer accepting gzip has a body"
[ "$(header Last-Modified)" = "$date" ] || fail "a 304 answer accepting gzip lacks Last-Modified"
[ "$(header Vary)" = Accept-Encoding ] || fail "a 304 answer of a file with siblings lacks Vary"
[ -z "$(header Content-Encoding)" ] || fail "a 304 answer says Content-Encoding $(header Content-Encoding)"
length=$(header Content-Length)
[ -z "$length" ] || [ "$length" = "$(stat -c %s "$embedded/$file.gz")" ] ||
    fail "a 304 answer accepting gzip says Content-Length $length"
fetch "/$file" -H "If-Modified-Since: $(date -u -d "@$((mtime - 1))" '+%a, %d %b %Y %H:%M:%S GMT')" \
    -H "Accept-Encoding: br"
expect_answer "/$file modified since a second earlier, accepting br" "$file" br "$embedded/$file.br"
fetch /data/notes.txt -H "If-Modified-Since: $(http_date "$site/data/notes.txt")" -H "Accept-Encoding: gzip"
[ "$status" = 304 ] || fail "If-Modified-Since of a file without siblings: status $status"
[ -z "$(header Vary)" ] || fail "a 304 answer of a file without siblings says Vary"

# Anything that is not an embedded file.
for path in /missing.html /css/ /css /index.htm /INDEX.HTML /../index.html /site/index.html \
    "/index.html%00.png" /%E6%97%A5.txt; do
    fetch "$path"
    [ "$status" = 404 ] || fail "$path: status $status, not 404"
done

# HEAD: the headers of GET; for a file sent as it is and for one
# sent from its sibling.
fetch /img/tiles.png --head
[ "$status" = 200 ] || fail "HEAD: status $status"
[ "$(header Content-Length)" = "$(stat -c %s "$site/img/tiles.png")" ] || fail "HEAD: Content-Length"
[ "$(header Content-Type)" = image/png ] || fail "HEAD: Content-Type"
for f in img/tiles.png js/app.js; do
    fetch "/$f" -H "Accept-Encoding: br"
    get_headers=$(LC_ALL=C sort "$work/headers")
    fetch "/$f" -H "Accept-Encoding: br" --head
    [ "$status" = 200 ] || fail "HEAD /$f: status $status"
    expect_text "headers of HEAD /$f accepting br" "$get_headers" "$(LC_ALL=C sort "$work/headers")"
done

grep -q '^GET /js/app.js 200$' "$work/server.log" || fail "the server did not log the requests"
grep -q '^GET /js/app.js 200 br$' "$work/server.log" || fail "the server did not log the coding it sent"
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
