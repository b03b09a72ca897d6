#!/usr/bin/env bash
# Seals fresh files with the independent sealer and asks kelvane-cli for its
# verdict: legal as sealed, illegal after a value changes.
set -euo pipefail
sealer=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '[Network]\r\nURL=ws://x.example/ocpp\r\n[Settings]\r\nCard1=1\r\nCard10=2\r\nA b=3\r\n[Kelvane]\r\nModel=Z\xe9\r\n' > "$dir/in.ini"
"$PYTHON" "$sealer" "$dir/in.ini" "$dir/fresh.amq"
out=$("$CLI" check-config "$dir/fresh.amq")
[ "$out" = legal ] || { echo "sealed file judged: $out"; exit 1; }
sed -i 's/Model=Z/Model=Y/' "$dir/fresh.amq"
if "$CLI" check-config "$dir/fresh.amq" >/dev/null; then echo "edited file judged legal"; exit 1; fi
cp "$dir/in.ini" "$dir/d.ini"
"$PYTHON" "$sealer" "$dir/d.ini" "$dir/default.dat"
[ "$("$CLI" check-config "$dir/default.dat")" = legal ]
echo ok
