#!/usr/bin/env bash
# The default file the build sealed equals what the independent sealer
# makes of the same source, and the tool judges it legal.
set -euo pipefail
python=$1 sealer=$2 source=$3 built=$4 cli=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$python" "$sealer" "$source" "$dir/default.dat"
cmp "$dir/default.dat" "$built" || { echo "the built default.dat differs from the independently sealed one"; exit 1; }
[ "$("$cli" check-config "$built")" = legal ] || { echo "the built default.dat is not legal"; exit 1; }
echo ok
