#!/usr/bin/env bash
# The Debian package as a user gets it: built from the build folder
# (cpack -G DEB), installed with dpkg -i (apt-get -f install brings what it
# needs and is missing), checked where its files went, the installed
# kelvane-tool started offscreen on the simulated installation to take its
# picture, the installed kelvane-cli asked its version, and the package
# removed again.
#
#   tools/package-test.sh [BUILD_FOLDER]      (default: build)
#
# Needs root (through sudo when not run as root).  Package tests of other
# work trees on the same machine wait for each other (a lock file), and the
# package is removed however the test ends: an installed kelvane-tool does
# not stay installed after ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
package=kelvane-tool
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

fail() { echo "package test: FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { tail -20 "$build/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls -t "$build"/${package}_*.deb | head -1)
echo "package test: built $(basename "$deb")"

# One package test at a time on this machine.
exec 9>/tmp/kelvane-package-test.lock
flock 9

# One that is installed already (left by a test that was stopped) is
# replaced by this build's, and removed with it.
if dpkg-query -W -f='${Status} ${Version}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
  echo "package test: replacing the installed $package $(dpkg-query -W -f='${Version}' "$package")"
fi
work=$(mktemp -d)
cleanup() {
  "${sudo[@]}" dpkg -r "$package" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg waits for nobody: while another installation holds its lock, wait.
for _ in $(seq 120); do
  "${sudo[@]}" dpkg -i "$deb" >"$work/dpkg.log" 2>&1 && break
  if grep -q 'lock' "$work/dpkg.log"; then sleep 1; continue; fi
  # Dependencies missing: apt-get brings them and finishes the installation.
  "${sudo[@]}" apt-get -f install -y -q -o DPkg::Lock::Timeout=120 >"$work/apt.log" 2>&1 ||
    { cat "$work/dpkg.log" "$work/apt.log"; fail "apt-get -f install"; }
  break
done
dpkg-query -W -f='${Status}' "$package" | grep -q 'install ok installed' || { cat "$work/dpkg.log"; fail "not installed"; }

for f in /usr/bin/kelvane-tool /usr/bin/kelvane-cli /usr/bin/kelvane-sim /usr/lib/kelvane-tool/default.dat \
         /usr/lib/udev/rules.d/70-kelvane-adapter.rules /usr/share/applications/kelvane-tool.desktop \
         /usr/share/icons/hicolor/scalable/apps/kelvane-tool.svg; do
  [ -e "$f" ] || fail "$f is not installed"
done
[ "$(readlink -f /usr/bin/kelvane-tool)" = /usr/lib/kelvane-tool/kelvane-tool ] || fail "kelvane-tool is not beside default.dat"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate /usr/share/applications/kelvane-tool.desktop || fail "the desktop entry"
fi

# The installed programs run, from a folder of their own (the tool keeps its
# settings file in the folder it starts in).
version=$(cd "$work" && /usr/bin/kelvane-cli --version) || fail "kelvane-cli --version"
echo "package test: $version"
[[ $version == "kelvane-cli "* ]] || fail "kelvane-cli --version printed '$version'"
(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 60 /usr/bin/kelvane-tool --simulator --screenshot "$work/shot.png" \
  --tab Station --read) >"$work/tool.log" 2>&1 || { cat "$work/tool.log"; fail "kelvane-tool --simulator --screenshot"; }
[ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG picture"
echo "package test: kelvane-tool drew its window ($(stat -c %s "$work/shot.png") bytes of PNG)"

"${sudo[@]}" dpkg -r "$package" >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r"; }
[ ! -e /usr/bin/kelvane-tool ] && [ ! -e /usr/lib/kelvane-tool ] || fail "files left after removal"
echo "package test: installed, ran and removed"
