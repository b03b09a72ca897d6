#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2
# The Debian package: built, installed, run and removed again.
./tools/package-test.sh build

# The Windows build (MinGW-w64) of everything below the window, its tests
# under Wine, and the files its kelvane-cli writes compared byte for byte
# with those of the Linux build above.
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVANE_LINUX_CLI="$PWD/build/kelvane-cli"
cmake --build build-win
wine_prefix="$PWD/build-win/wineprefix"
cmake/wine-run.sh "$wine_prefix" --start-server
trap 'cmake/wine-run.sh "$wine_prefix" --stop-server || true' EXIT
ctest --test-dir build-win --output-on-failure -j2


# A short fuzzing run of the parsers that take outside data, under
# AddressSanitizer and UndefinedBehaviorSanitizer (tools/fuzz-long.sh runs
# them a million times each).
cmake -S . -B build-fuzz -G Ninja -DKELVANE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz
for t in $(grep -E '^[a-z_]+$' tests/fuzz/targets.txt); do
  mkdir -p build-fuzz/corpus-$t
  build-fuzz/tests/fuzz/fuzz_$t -max_total_time="${KELVANE_FUZZ_SECONDS:-10}" -print_final_stats=0 \
    build-fuzz/corpus-$t tests/fuzz/corpus/$t 2>build-fuzz/fuzz_$t.log \
    || { tail -40 build-fuzz/fuzz_$t.log; exit 1; }
  echo "fuzz_$t: $(grep -o "Done [0-9]* runs" build-fuzz/fuzz_$t.log), no faults"
done
echo "All tests passed."
