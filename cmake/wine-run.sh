#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, headless and quiet:
#
#   cmake/wine-run.sh PREFIX PROGRAM.exe [ARGS...]
#   cmake/wine-run.sh PREFIX --start-server   create the prefix, keep its server running
#   cmake/wine-run.sh PREFIX --stop-server    end that server
#
# PREFIX is the Wine prefix of the build (a folder under the build folder,
# never the user's ~/.wine).  It is created on first use, once, even when
# several tests start at the same time.  Wine's own messages are silenced;
# the program's output and exit status pass through unchanged.  A server
# kept running saves each program Wine's start-up.
set -euo pipefail
prefix=$1
shift

wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || { [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64; }
[ -n "$wine" ] || { echo "wine-run.sh: Wine is not installed (Debian: wine64)" >&2; exit 127; }
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=$(dirname "$wine")/wineserver

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installers (they would ask through a window), no display.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# File names and arguments pass between Linux and Windows as UTF-8.
export LC_ALL=C.UTF-8

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      "$wine" wineboot -i >/dev/null 2>&1 || true
      "$wineserver" -w 2>/dev/null || true
      [ -f "$prefix/system.reg" ] || { echo "wine-run.sh: could not create the Wine prefix $prefix" >&2; exit 1; }
    fi
  ) 9>"$prefix.lock"
fi

case "${1:-}" in
  --start-server)
    "$wineserver" -p </dev/null >/dev/null 2>&1
    # Wine's own services start with the first program and live as long as
    # the server: started here, they hold no test's output open.
    exec "$wine" wineboot </dev/null >/dev/null 2>&1 ;;
  --stop-server) exec "$wineserver" -k ;;
esac
exec "$wine" "$@"
