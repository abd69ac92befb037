#!/usr/bin/env bash
# Wine for the Windows tests: one prefix, made once and kept in the build
# tree, and one wineserver kept alive while the tests run, so that no run of
# a Windows program pays for starting either.
#   prefix.sh start   makes $WINEPREFIX when missing and starts its server
#   prefix.sh stop    stops that prefix's server and every program under it
# WINE names the loader (default /usr/lib/wine/wine64, Debian's wine64).
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix directory}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono and no Gecko: nothing here needs them, and they cannot be fetched.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine="${WINE:-/usr/lib/wine/wine64}"
server="$(dirname "$wine")/wineserver"
[ -x "$server" ] || server=wineserver

# Wine's own programs (the server, the services it starts) outlive this
# script: they must not hold its output open, or whoever waits for that
# output (ctest) waits for them.
log="$WINEPREFIX.log"
quiet() { "$@" </dev/null >>"$log" 2>&1; }

case "${1:-}" in
start)
  mkdir -p "$WINEPREFIX"
  : >"$log"
  # Persistent: it stays until stopped, however long the tests pause.
  quiet "$server" -p
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix $WINEPREFIX"
    quiet timeout 300 "$wine" wineboot --init || { cat "$log"; exit 1; }
  fi
  # The first program of a fresh server starts Wine's own services; let
  # that happen here, not inside a timed test.
  quiet timeout 120 "$wine" cmd /c exit 0 || { cat "$log"; exit 1; }
  echo "wineserver running for $WINEPREFIX"
  ;;
stop)
  quiet "$server" -k || true
  quiet "$server" -w || true
  echo "wineserver stopped for $WINEPREFIX"
  ;;
*)
  echo "usage: $0 start|stop" >&2
  exit 2
  ;;
esac
