#!/usr/bin/env bash
# Installs, on Debian 12, the packages the build, the tests and the tool need
# and that are not there yet.  Does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev fonts-dejavu-core    # the windowed tool
  qt6-charts-dev libqt6opengl6-dev            # the diagnostics viewer's chart
  libhidapi-dev                               # the USB adapter
  libudev-dev                                 # the system's notice of adapters plugged in and out
  libcli11-dev                                # kelvane-cli's parser and help
  libgtest-dev libgmock-dev libbenchmark-dev  # tests and benchmarks
  clang libclang-rt-14-dev                    # libFuzzer with AddressSanitizer
  python3                                     # the independent sealer of the tests
  xvfb xauth                                  # running the tool without a display
  g++-mingw-w64-x86-64-posix googletest       # the Windows build (GoogleTest from source)
  wine64                                      # its tests, run under Wine
  desktop-file-utils                          # the package test checks the desktop entry
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
