#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool on the simulated
# installation (a ChargePoint of the newest generation, three ChargeBoxes,
# the LM adapter).  Arguments replace the default: for example
#   ./run.sh --simulator=fw=0x140,adapter=standard
#   ./run.sh --adapter usb
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kelvane-tool kelvane-cli kelvane-sim

args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--simulator)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  cat <<MSG
No display is available, so the window cannot open here.  Either
  - run it on a virtual display:   xvfb-run -a ./run.sh ${args[*]}
  - or take a picture of it:       QT_QPA_PLATFORM=offscreen build/kelvane-tool ${args[*]} --screenshot shot.png --tab Station --read
  - or use the command line:       build/kelvane-cli station ${args[*]}
MSG
  exit 0
fi
exec build/kelvane-tool "${args[@]}"
