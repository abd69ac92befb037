#!/usr/bin/env bash
# Loads the example site from the example server in headless Chromium: the
# page's own checks (style sheet applied, images decoded, web font in use,
# JSON and text fetched with their types, every request answered) must
# pass, the server must have answered every file of the site and no request
# with an error, each text file with a precompressed sibling must have come
# through it (the sizes the browser reports received and decoded are those
# of the sibling and of the file), and a screenshot of the page is kept in
# the artifact directory.
#
#   browser_test.sh <server executable, or "" where it is not built> <site dir>
#                   <work dir> <artifact dir>
# Exits 77 (skipped) where Chromium or the server is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../package/common.sh"
. "$here/server.sh"

server=$1 site=$(realpath "$2") work=$(realpath -m "$3") artifacts=$(realpath -m "$4")

if [ -z "$server" ]; then
    echo "SKIP: the example server is not built: cpp-httplib was not found (Debian: libcpp-httplib-dev), or VORLEN_BUILD_EXAMPLES is OFF"
    exit 77
fi
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
    echo "SKIP: Chromium not found (Debian: chromium); .ci/run installs it"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work" "$artifacts"
rm -f "$artifacts/site.png" "$artifacts/site.html" "$artifacts/server.log"
start_server "$server" "$work" 240

# chromium <profile name> <switches>: a fresh profile, no network but the
# loopback, at most 90 s.
chromium() {
    local profile=$1
    shift
    timeout -k 5 90 "$browser" --headless --no-sandbox --disable-gpu --disable-background-networking \
        --disable-component-update --disable-sync --no-first-run --disable-quic \
        --disable-dev-shm-usage --user-data-dir="$work/$profile" --virtual-time-budget=15000 "$@" \
        2>>"$work/chromium.log"
}

# The page's checks wait for image decoding and font loading, which run
# beside the page's virtual clock: on a loaded machine the clock can run out
# while they are still pending. Such a load is taken again, up to 3 times.
for attempt in 1 2 3; do
    chromium "dom$attempt" --dump-dom "$base_url/" >"$work/dom.html" ||
        fail "Chromium exited with $? (chromium.log)"
    grep -q '<p id="status" class="pending">' "$work/dom.html" || break
    echo "load $attempt: the page's checks were still pending when Chromium stopped" >&2
done
cp "$work/dom.html" "$artifacts/site.html"
if ! grep -q '<body data-result="passed">' "$work/dom.html"; then
    grep -o '<li class="[a-z]*">[^<]*</li>\|<p id="status"[^<]*</p>' "$work/dom.html" >&2 || cat "$work/dom.html" >&2
    fail "the page's checks did not pass"
fi
grep -q '<p id="status" class="passed">all 8 checks passed</p>' "$work/dom.html" ||
    fail "the page did not run all its checks: $(grep -o '<p id="status"[^<]*' "$work/dom.html")"

chromium shot --hide-scrollbars --window-size=1200,700 --screenshot="$artifacts/site.png" "$base_url/" \
    >/dev/null || fail "Chromium exited with $? taking the screenshot (chromium.log)"
[ -s "$artifacts/site.png" ] || fail "no screenshot"
# A PNG of the window's size: the signature, then width and height in IHDR.
signature=$(od -An -tx1 -N8 "$artifacts/site.png" | tr -d ' \n')
[ "$signature" = 89504e470d0a1a0a ] || fail "the screenshot is not a PNG"
size=$(od -An -tu1 -j16 -N8 "$artifacts/site.png" |
    awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}')
[ "$size" = 1200x700 ] || fail "the screenshot is $size, not 1200x700"

# The browser's requests end here; then the siblings the server holds, each
# asked for by curl, to compare the transfer sizes with.
cp "$work/server.log" "$work/browser.log"
embedded=$work/embedded
fetch_siblings "$site" "$embedded"
stop_server
cp "$work/browser.log" "$artifacts/server.log"
# Every page load: each file of the site asked for and answered, nothing failed.
failed=$(grep -E '^[A-Z]+ .* [0-9]+$' "$work/browser.log" | grep -vE ' (200|304)$' || true)
[ -z "$failed" ] || fail "requests that failed:
$failed"
# Each file through its best sibling (Chromium accepts br and gzip), else as
# it is: the server says which coding it sent, and the page lists the bytes
# the browser received and what they decoded to.
transfer=$(sed -n '/<pre id="transfer">/,/<\/pre>/p' "$work/dom.html" | sed 's/<[^>]*>//g')
sent_total=0 decoded_total=0
for f in $(cd "$site" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); do
    path=/$f
    [ "$f" != index.html ] || path=/
    coding= body=$site/$f
    if [ -e "$embedded/$f.br" ]; then
        coding=" br" body=$embedded/$f.br
    elif [ -e "$embedded/$f.gz" ]; then
        coding=" gzip" body=$embedded/$f.gz
    fi
    grep -q "^GET $path 200$coding\$" "$work/browser.log" ||
        fail "the browser did not load $path${coding:+ in$coding}: $(grep "^GET $path " "$work/browser.log" || true)"
    reported=$(awk -v p="$path" '$1 == p' <<<"$transfer")
    [ -n "$reported" ] || fail "the page reports no transfer of $path"
    size=$(stat -c %s "$site/$f") sent=$(stat -c %s "$body")
    while read -r _ encoded decoded; do
        [ "$encoded $decoded" = "$sent $size" ] ||
            fail "$path: the browser reports $encoded bytes decoded to $decoded, not $sent to $size"
    done <<<"$reported"
    if [ -n "$coding" ]; then
        sent_total=$((sent_total + sent)) decoded_total=$((decoded_total + size))
    fi
done
[ "$sent_total" -gt 0 ] || fail "no file came precompressed"
echo "the page rendered with every check passed; the precompressed text files came as $sent_total bytes for $decoded_total; screenshot: $artifacts/site.png"
