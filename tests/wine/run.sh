#!/usr/bin/env bash
# End-to-end runs of the Windows tool under Wine, beside the Linux tool.
#
# Every case lays out one fixture tree (file times fixed), copies it twice,
# runs vorlen.exe under Wine in one copy and the Linux vorlen in the other
# with the same arguments, and requires the same exit code, the same
# DST.cpp and DST.h byte for byte, and the same console text. The output of
# the Windows run of the big trees is then compiled by the host compilers
# with tests/consumer and vorlen's kit, and checked record by record against
# the files.
#
# Differences between the two platforms that these trees avoid, and why:
#   - names Windows cannot hold (a quote, a backslash, a name differing from
#     another only in letter case) are left out of the shared trees; their
#     handling is tested by each platform's own tests;
#   - FIFOs, sockets and dangling links exist only on POSIX file systems;
#   - the system's error texts differ ("No such file or directory" against
#     "File not found."); no case here prints one;
#   - file times are set on the tree before it is copied, so the date texts
#     are the same.
# So no difference at all is expected in what is compared.
#
# Usage: run.sh --exe vorlen.exe --linux vorlen --source <repository> [--work dir]
# Environment: WINEPREFIX (a prefix made by prefix.sh), WINE (the loader,
# default /usr/lib/wine/wine64). With a wineserver already kept alive by
# prefix.sh start, each Windows run costs well under a second.
set -euo pipefail

exe= linux= source= work=
while [ $# -gt 0 ]; do
  case "$1" in
  --exe) exe="$2"; shift 2 ;;
  --linux) linux="$2"; shift 2 ;;
  --source) source="$2"; shift 2 ;;
  --work) work="$2"; shift 2 ;;
  *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -n "$exe" ] && [ -n "$linux" ] && [ -n "$source" ] || {
  echo "usage: $0 --exe vorlen.exe --linux vorlen --source <repository> [--work dir]" >&2
  exit 2
}
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix (see prefix.sh)}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine="${WINE:-/usr/lib/wine/wine64}"
for f in "$exe" "$linux"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "missing: $f (build it first)" >&2; exit 2; }
done
exe="$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")"
linux="$(cd "$(dirname "$linux")" && pwd)/$(basename "$linux")"
source="$(cd "$source" && pwd)"
if [ -z "$work" ]; then
  work="$(mktemp -d "${TMPDIR:-/tmp}/vorlen-wine-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
else
  rm -rf "$work" && mkdir -p "$work"
fi

passed=0 failed=0
started=$SECONDS
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
pass() {
  echo "ok:   $*"
  passed=$((passed + 1))
}

# n random bytes: the tree is made once and copied for both runs.
random_bytes() { head -c "$1" /dev/urandom; }
put() { mkdir -p "$(dirname "$1")" && printf '%b' "$2" >"$1"; }
# Every file of the tree gets the same last-write time.
fix_times() { find "$1" -type f -exec touch -d @1654073377 {} +; }

# run_both NAME TREE [ARG...]: one run on each platform in its own copy of
# TREE. Leaves $work/NAME.linux and $work/NAME.windows with the outputs,
# and stdout, stderr and the exit code of each run beside them.
run_both() {
  local name="$1" tree="$2"
  shift 2
  local l="$work/$name.linux" w="$work/$name.windows"
  rm -rf "$l" "$w"
  cp -a "$tree" "$l"
  cp -a "$tree" "$w"
  (cd "$l" && set +e; "$linux" "$@" >../"$name.linux.out" 2>../"$name.linux.err" </dev/null
   echo $? >../"$name.linux.code")
  (cd "$w" && set +e; timeout 120 "$wine" "$exe" "$@" >../"$name.windows.out" \
     2>../"$name.windows.err" </dev/null
   echo $? >../"$name.windows.code")
}

# same NAME [FILE...]: both runs agree on the exit code, on each output
# file (default out.cpp and out.h) and on standard output and error.
same() {
  local name="$1" ok=1 f
  shift
  [ $# -gt 0 ] || set -- out.cpp out.h
  local l="$work/$name.linux" w="$work/$name.windows"
  if ! cmp -s "$work/$name.linux.code" "$work/$name.windows.code"; then
    fail "$name: exit code linux $(cat "$work/$name.linux.code"), windows $(cat "$work/$name.windows.code")"
    ok=0
  fi
  for f in "$@"; do
    if [ ! -f "$l/$f" ] || ! cmp -s "$l/$f" "$w/$f"; then
      fail "$name: $f differs or is missing"
      diff "$l/$f" "$w/$f" | head -20 || true
      ok=0
    fi
  done
  for f in out err; do
    if ! cmp -s "$work/$name.linux.$f" "$work/$name.windows.$f"; then
      fail "$name: std$f differs"
      diff "$work/$name.linux.$f" "$work/$name.windows.$f" | head -20 || true
      ok=0
    fi
  done
  # No staging file may outlive a run.
  if [ -n "$(find "$w" -name '*.tmp' -print -quit)" ]; then
    fail "$name: staging files left behind"
    ok=0
  fi
  [ $ok = 1 ] && pass "$name: same exit code ($(cat "$work/$name.windows.code")), $*, stdout and stderr"
  return 0
}

# round_trip NAME STEM MANIFEST NAMESPACES [-b]: compiles the Windows run's
# pair with each host compiler and checks it against the tree.
round_trip() {
  local name="$1" stem="$2" manifest="$3" namespaces="$4" big="${5:-}"
  local w="$work/$name.windows" cxx ns
  printf '%b' "$manifest" >"$w/manifest.txt"
  {
    echo "static const index_ref indexes[] = {"
    echo "    {ko_res::all, ko_res::all_length, \"root\"},"
    for ns in $namespaces; do
      echo "    {ko_res::$ns::all, ko_res::$ns::all_length, \"$ns\"},"
    done
    echo "};"
  } >"$w/indexes.inc"
  local compiled=0
  for cxx in g++ clang++; do
    command -v "$cxx" >/dev/null || continue
    compiled=1
    if ! "$cxx" -std=c++17 -O0 -I"$w" -I"$source/tests/consumer/kit" -I"$source/include" -DCHECK_KIT \
      "-DGENERATED_HEADER=\"$stem.h\"" ${big:+-DCHECK_BIG_ENDIAN} "$w/$stem.cpp" \
      "$source/tests/consumer/checker.cpp" \
      -o "$w/checker-$cxx" >"$w/compile-$cxx.log" 2>&1; then
      fail "$name: the Windows output does not compile with $cxx"
      head -20 "$w/compile-$cxx.log"
      continue
    fi
    if (cd "$w" && "./checker-$cxx" >"checker-$cxx.log" 2>&1); then
      pass "$name: the Windows output passes the consumer round trip ($cxx)"
    else
      fail "$name: the consumer round trip fails ($cxx)"
      head -20 "$w/checker-$cxx.log"
    fi
  done
  [ $compiled = 1 ] || fail "$name: no host C++ compiler"
}

trees="$work/trees"
mkdir -p "$trees"

# 1. The golden tree: a directory with a file and a nested directory.
t="$trees/golden"
put "$t/web/a.txt" 'ABCDEFGH'
put "$t/web/css/b.css" 'x'
fix_times "$t"
run_both golden "$t" out.cpp web
same golden

# 2. The round-trip tree: nested and empty directories, files beside
# directories, byte order marks, a file across the 2 MiB block boundary,
# names with blanks and a Latin-1 letter.
t="$trees/every_kind"
put "$t/readme.txt" 'read me\n'
random_bytes $((2 * 1024 * 1024 + 4000)) >"$t/big.bin"
put "$t/www/index.html" '<!DOCTYPE html><title>x</title>\n'
put "$t/www/css/site.css" 'body { color: red }\n'
mkdir -p "$t/www/img" && random_bytes 5003 >"$t/www/img/logo.png"
put "$t/www/text/utf8.txt" '\xEF\xBB\xBFsome text'
put "$t/www/text/u16le.txt" '\xFF\xFEh\x00i\x00'
put "$t/www/text/u16be.txt" '\xFE\xFF\x00h\x00i\x00'
put "$t/www/text/empty.txt" ''
put "$t/www/text/nine.bin" '123456789'
mkdir -p "$t/www/empty" "$t/empty_top"
put "$t/api/data.json" '{"a": 1}'
put "$t/a file with spaces.txt" 'spaces'
put "$t/café.css" 'latin-1'
fix_times "$t"
# Content type indexes: octet 8, json 6, png 80, css 89, html 91, plain 96.
manifest='96 0 readme.txt\n8 0 big.bin\n91 4 www/index.html\n89 4 www/css/site.css\n'
manifest+='80 4 www/img/logo.png\n96 4 www/text/utf8.txt\n96 4 www/text/u16le.txt\n'
manifest+='96 4 www/text/u16be.txt\n96 4 www/text/empty.txt\n8 4 www/text/nine.bin\n'
manifest+='6 4 api/data.json\n96 0 a file with spaces.txt\n89 0 café.css\n'
args=(readme.txt big.bin www api empty_top "a file with spaces.txt" café.css)
run_both every_kind "$t" out.cpp "${args[@]}"
same every_kind
round_trip every_kind out "$manifest" "www api empty_top"
run_both flat_quiet "$t" -q -f site.cpp "${args[@]}"
same flat_quiet site.cpp site.h
round_trip flat_quiet site "$manifest" "www api empty_top"
run_both big_endian "$t" -q -b out.cpp "${args[@]}"
same big_endian
round_trip big_endian out "$manifest" "www api empty_top" -b

# 3. Patterns, arguments with a directory part and directory changes.
t="$trees/patterns"
put "$t/src/www/index.html" '<p>hi</p>'
put "$t/src/www/js/app.js" 'let a = 1;'
put "$t/web/app.js" 'let b = 2;'
put "$t/web/deep/x.css" 'p{}'
fix_times "$t"
run_both patterns "$t" out.cpp src/www 'web/*'
same patterns
round_trip patterns out \
  '91 8 src/www/index.html\n5 8 src/www/js/app.js\n5 0 web/app.js\n89 9 web/deep/x.css\n' "www deep"
run_both directory_changes "$t" out.cpp -dsrc www -d ../web app.js -d
same directory_changes

# 4. What is not found is reported; skipped names are never walked.
t="$trees/missing_and_skipped"
put "$t/www/a.txt" 'a'
put "$t/w/_" 'u'
put "$t/w/~" 't'
put "$t/w/..x" 'd'
put "$t/w/_x" 'k'
put "$t/w/~x" 'k'
put "$t/w/.git/HEAD" 'ref'
fix_times "$t"
run_both missing "$t" out.cpp 'www/*.none' nothing www
same missing
run_both failed_cd "$t" out.cpp www -d missing w
same failed_cd
run_both skipped "$t" out.cpp 'w/*'
same skipped

# 5. Order: entries in UTF-16 code unit order, whatever order the file
# system or Wine keeps (capitals before '_' before small letters, '!'
# before the dot entries, a surrogate pair before U+FF21). The two names
# beyond Latin-1 are left out with a message each, in that order.
t="$trees/order"
for n in B.txt a.txt _u.txt '!x.txt' c.txt Zdir/z.txt 😀.txt Ａ.txt; do
  put "$t/o/$n" "$n"
done
fix_times "$t"
run_both order "$t" out.cpp o
same order

# 6. Append mode onto an existing pair.
t="$trees/append"
put "$t/a.txt" 'A'
put "$t/b.txt" 'B'
fix_times "$t"
run_both append_first "$t" -q out.cpp a.txt
same append_first
cp -a "$work/append_first.linux" "$trees/append_linux"
cp -a "$work/append_first.windows" "$trees/append_windows"
run_both append_linux "$trees/append_linux" -a out.cpp b.txt
run_both append_windows "$trees/append_windows" -a out.cpp b.txt
if cmp -s "$work/append_linux.linux/out.cpp" "$work/append_windows.windows/out.cpp" &&
  cmp -s "$work/append_linux.linux/out.h" "$work/append_windows.windows/out.h" &&
  cmp -s "$work/append_linux.linux.out" "$work/append_windows.windows.out"; then
  pass "append: the same pair after a second run with -a"
else
  fail "append: the pairs differ after a second run with -a"
fi

# 7. The generated source on standard output, every message on standard
# error; the header "-h" beside it.
t="$trees/stdout"
put "$t/x.txt" 'x'
fix_times "$t"
run_both stdout "$t" - x.txt
same stdout -h
if grep -q 'const ko_resource x_txt =' "$work/stdout.windows.out" &&
  grep -q '^<->' "$work/stdout.windows.err"; then
  pass "stdout: the source on standard output, the messages on standard error"
else
  fail "stdout: the source or the messages are not where they belong"
fi

# 8. A console: under a terminal Wine gives the program a console, and the
# text goes through WriteConsoleW (UTF-16) to the terminal.
if command -v script >/dev/null; then
  t="$trees/console"
  put "$t/café.css" 'c'
  fix_times "$t"
  rm -rf "$work/console" && cp -a "$t" "$work/console"
  (cd "$work/console" && LC_ALL=C.UTF-8 timeout 120 script -qec \
    "\"$wine\" \"$exe\" out.cpp café.css" /dev/null >../console.tty 2>&1 </dev/null) || true
  if grep -aq ' café.css' "$work/console.tty" && grep -aq 'finished' "$work/console.tty"; then
    pass "console: the listing reaches a terminal through the console"
  else
    fail "console: no listing on the terminal"
    head -c 2000 "$work/console.tty" || true
  fi
else
  echo "skip: console (no script command)"
fi

# 9. Safe output, the same on both: a target the tool did not write is
# refused and left as it was; source arguments in the forms users type;
# an empty directory after -d; and a second run over an unchanged tree
# leaves both files of the pair as they are (same inode, same time).
t="$trees/safe"
put "$t/www/a.txt" 'a'
put "$t/www/css/b.css" 'b'
put "$t/_" 'u'
put "$t/foreign.cpp" 'int main() {}\n'
fix_times "$t"
run_both refused "$t" foreign.cpp www
same refused foreign.cpp
if cmp -s "$t/foreign.cpp" "$work/refused.windows/foreign.cpp" &&
  [ ! -e "$work/refused.windows/foreign.h" ]; then
  pass "refused: the file the tool did not write is as it was, and no header was made"
else
  fail "refused: the file the tool did not write was changed, or a header was made"
fi
run_both forms "$t" out.cpp www/ . _
same forms
run_both empty_cd "$t" out.cpp -d "" www
same empty_cd
w="$work/forms.windows"
before=$(stat -c '%i %Y' "$w/out.cpp" "$w/out.h")
(cd "$w" && timeout 120 "$wine" "$exe" -q out.cpp www/ . _ >/dev/null 2>&1 </dev/null) || true
if [ "$(stat -c '%i %Y' "$w/out.cpp" "$w/out.h")" = "$before" ] &&
  [ -z "$(find "$w" -name '*.tmp' -print -quit)" ]; then
  pass "kept: a second run over the same tree leaves the pair as it is"
else
  fail "kept: a second run over the same tree rewrote the pair, or left a file"
fi

# 10. The data arrays in an object file: both tools write the same object,
# byte for byte, in an ELF format and in the COFF format of the Windows
# build under test (coff-i386 under 32-bit Wine); mingw-w64 then links the
# Windows run's pair and object into the consumer's checker, which proves
# every record under Wine. (The Linux tests prove the ELF object.)
t="$trees/objects"
put "$t/readme.txt" 'read me\n'
random_bytes $((2 * 1024 * 1024 + 4000)) >"$t/big.bin"
put "$t/www/index.html" '<p>hi</p>\n'
put "$t/www/css/site.css" 'p{}\n'
put "$t/www/text/utf8.txt" '\xEF\xBB\xBFsome text'
put "$t/www/text/empty.txt" ''
put "$t/www/text/nine.bin" '123456789'
fix_times "$t"
args=(readme.txt big.bin www)
run_both objects_elf "$t" --data-object=elf64-x86-64 -q out.cpp "${args[@]}"
same objects_elf out.cpp out.h out.o
if [ "${WINEARCH:-win64}" = win32 ]; then
  format=coff-i386 cxx=i686-w64-mingw32-g++
else
  format=coff-x86-64 cxx=x86_64-w64-mingw32-g++
fi
run_both objects_coff "$t" --data-object=$format out.cpp "${args[@]}"
same objects_coff out.cpp out.h out.obj
w="$work/objects_coff.windows"
if ! command -v "$cxx" >/dev/null; then
  echo "skip: objects_coff round trip ($cxx is not installed)"
else
  printf '%b' '96 0 readme.txt\n8 0 big.bin\n91 4 www/index.html\n89 4 www/css/site.css\n96 4 www/text/utf8.txt\n96 4 www/text/empty.txt\n8 4 www/text/nine.bin\n' >"$w/manifest.txt"
  printf '%s\n' 'static const index_ref indexes[] = {' \
    '    {ko_res::all, ko_res::all_length, "root"},' \
    '    {ko_res::www::all, ko_res::www::all_length, "www"},' '};' >"$w/indexes.inc"
  # The checker reads the files' times with gmtime_r, which mingw-w64
  # declares for POSIX sources.
  if ! "$cxx" -std=c++17 -static -D_POSIX_C_SOURCE=200809L -I"$w" -I"$source/tests/consumer/kit" \
    -I"$source/include" -DCHECK_KIT '-DGENERATED_HEADER="out.h"' "$w/out.cpp" "$w/out.obj" \
    "$source/tests/consumer/checker.cpp" -o "$w/checker.exe" >"$w/compile.log" 2>&1; then
    fail "objects_coff: the Windows run's pair and object do not link with $cxx"
    head -20 "$w/compile.log"
  elif (cd "$w" && timeout 120 "$wine" checker.exe >checker.log 2>&1 </dev/null); then
    pass "objects_coff: the Windows run's $format object passes the consumer round trip under Wine"
  else
    fail "objects_coff: the consumer round trip of the $format object fails under Wine"
    head -20 "$w/checker.log"
  fi
fi

# 11. The build options. --clamp-mtime over a tree whose times lie on
# both sides of the limit; --exclude with a pattern that crosses
# directories, one within a name and a matching directory; --depfile,
# with a -d change and names that are escaped. Both tools write the
# dependency file's paths with '/', the separator make and ninja read on
# Windows too (a '\' typed on Windows is written as '/'), so the files
# are compared byte for byte; a command line with an absolute path would
# differ, and none is used here.
t="$trees/options"
put "$t/www/index.html" '<p>hi</p>'
put "$t/www/app.js.map" 'map'
put "$t/www/js/app.js" 'let a;'
put "$t/www/js/app.js.map" 'map'
put "$t/www/notes.txt~" 'backup'
put "$t/www/.env" 'SECRET=1'
put "$t/www/.git/HEAD" 'ref'
put "$t/www/my page #1.html" 'space'
put "$t/www/price\$.txt" 'dollar'
put "$t/favicon.ico" 'ico'
fix_times "$t"
touch -d @2000000000 "$t/www/index.html"
run_both clamp "$t" --clamp-mtime=1700000000 -q out.cpp www favicon.ico
same clamp
if grep -q '"Tue, 14 Nov 2023 22:13:20 GMT"' "$work/clamp.windows/out.cpp" &&
  grep -q '"Wed, 01 Jun 2022 08:49:37 GMT"' "$work/clamp.windows/out.cpp"; then
  pass "clamp: a later date is written as the limit, an earlier one stays"
else
  fail "clamp: the dates are not clamped as asked"
fi
run_both exclude "$t" '--exclude=**/*.map' '--exclude=*~' --exclude=.env --exclude=.git \
  --exclude=js -q out.cpp www
same exclude
if ! grep -qE 'map|notes|env|HEAD|app_js' "$work/exclude.windows/out.h" &&
  grep -q 'index_html' "$work/exclude.windows/out.h"; then
  pass "exclude: what the patterns match is left out, the rest embedded"
else
  fail "exclude: the patterns left out too much or too little"
fi
run_both depfile "$t" --depfile=deps.d -q out.cpp -d www . -d .. favicon.ico
same depfile out.cpp out.h deps.d
if grep -q '^ www/my\\ page\\ \\#1.html \\$' "$work/depfile.windows/deps.d" &&
  grep -q '^ www/price\$\$.txt \\$' "$work/depfile.windows/deps.d"; then
  pass "depfile: paths from the starting directory, escaped for make and ninja"
else
  fail "depfile: a path is missing or not escaped"
  head -20 "$work/depfile.windows/deps.d"
fi
# 12. Precompressed gzip siblings: zlib on both platforms writes the same
# gzip members (no name, time 0, the same operating system byte), so both
# tools write the same siblings, in text and in an object; a file several
# blocks long, text with a byte order mark, an image that is never tried
# and a file too small to keep its sibling.
t="$trees/precompress"
mkdir -p "$t/site/js"
for i in $(seq 1 60000); do echo "export const value$((i % 977)) = compute($i, 'label');"; done \
  >"$t/site/js/app.js"
put "$t/site/index.html" '\xEF\xBB\xBF<!doctype html>'"$(printf '<p>hello</p>%.0s' $(seq 1 200))"
random_bytes 3000 >"$t/site/logo.png"
put "$t/site/tiny.css" 'a{}\n'
fix_times "$t"
run_both precompress_text "$t" --precompress=gzip -q out.cpp site
same precompress_text out.cpp out.h
if grep -q 'app.js.gz' "$work/precompress_text.linux/out.cpp"; then
  pass "precompress_text: the Linux run has the gzip sibling"
else
  fail "precompress_text: no gzip sibling in the Linux run"
fi
run_both precompress_object "$t" --precompress=gzip --data-object=elf64-x86-64 -q out.cpp site
same precompress_object out.cpp out.h out.o

echo "wine end-to-end: $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
