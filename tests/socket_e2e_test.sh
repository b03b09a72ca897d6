#!/usr/bin/env bash
# End to end over the socket form: kelvane-sim as its own process, the
# tool's real socket transport, engine and commands in kelvane-cli.
set -euo pipefail
sim=$1
cli=$2
dir=$(mktemp -d)
sock=$dir/adapter.sock
cleanup() { [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT

start_sim() {
  "$sim" --listen "$sock" "$@" 2>"$dir/sim.log" &
  pid=$!
  for _ in $(seq 100); do [ -S "$sock" ] && return 0; sleep 0.05; done
  echo "kelvane-sim did not start"; cat "$dir/sim.log"; exit 1
}
stop_sim() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=; }
fail() { echo "FAIL: $*"; exit 1; }

start_sim --simulator=fw=0x430,latency=2 --stats
[ "$("$cli" firmware-version --adapter "socket:$sock")" = "0430 build 23" ] || fail "firmware-version"
"$cli" write-eeprom 128 0x2000 00112233445566778899AABBCCDDEEFF --adapter "socket:$sock" || fail "write-eeprom"
out=$("$cli" read-eeprom 128 0x2000 16 --adapter "socket:$sock")
[ "$out" = 00112233445566778899AABBCCDDEEFF ] || fail "read-eeprom gave $out"
big=$("$cli" read-eeprom 128 0 600 --adapter "socket:$sock" --stats 2>"$dir/stats")
[ ${#big} -eq 1200 ] || fail "a 600-byte read gave ${#big} digits"
grep -q '^frames=13 ' "$dir/stats" || fail "stats: $(cat "$dir/stats")"
stop_sim
# kelvane-sim's own count of the same connection: the bus time by the
# latency, and at least as much actually spent.
line=$(grep '^frames=13 ' "$dir/sim.log") || fail "kelvane-sim --stats: $(cat "$dir/sim.log")"
[[ $line =~ ^frames=13\ bus_ms=26\ bus_actual_ms=([0-9]+)\ bus_actual_us=[0-9]+$ ]] && [ "${BASH_REMATCH[1]}" -ge 26 ] ||
  fail "kelvane-sim --stats: $line"

# The configuration keys and every connector position, generation C (an RF
# partner on box 5) through the LM adapter, generation B through the
# standard adapter (the boxes' EEPROM records).
start_sim --simulator=fw=0x430,boxes=5,latency=2
settings=$("$cli" read-settings --adapter "socket:$sock")
[ "$(printf '%s\n' "$settings" | head -2)" = "$(printf '[Settings]\nLedIdleTimeOn=05:00')" ] || fail "read-settings gave $settings"
printf '%s\n' "$settings" | grep -qx 'TagIdAutoStart=A1B2C3D4' || fail "read-settings: no tag"
connectors=$("$cli" read-connectors --adapter "socket:$sock")
printf '%s\n' "$connectors" | grep -qx 'Serial=10240003' || fail "read-connectors gave $connectors"
printf '%s\n' "$connectors" | grep -qx 'RFCommunicatie=ORSA' || fail "read-connectors: no RF partner"
stop_sim
start_sim --simulator=fw=0x130,adapter=standard,boxes=4,latency=2
connectors=$("$cli" read-connectors --adapter "socket:$sock")
printf '%s\n' "$connectors" | grep -qx 'Serial=2024004' || fail "read-connectors (standard) gave $connectors"
printf '%s\n' "$connectors" | grep -q '^\[rfConnector' && fail "generation B has no RF table"
"$cli" read-settings --adapter "socket:$sock" | grep -qx 'amqSerialAsConnId=1' || fail "read-settings (standard)"
stop_sim

# Faults on the far side: the data are right or the command fails, never wrong.
start_sim --simulator=fw=0x430,latency=2,drop=0.2,corrupt=0.2,split=0.5,seed=7
"$cli" write-eeprom 128 0x3000 "$(printf 'A5%.0s' $(seq 200))" --adapter "socket:$sock" >/dev/null 2>&1 || true
if out=$("$cli" read-eeprom 128 0x3000 200 --adapter "socket:$sock" 2>/dev/null); then
  [ "$out" = "$(printf 'A5%.0s' $(seq 200))" ] || [ "$out" = "$(printf 'FF%.0s' $(seq 200))" ] || fail "wrong data under faults"
fi
stop_sim

# The network record over the socket, for each firmware generation: what is
# programmed (and verified) reads back the same.
for fw in 0x80 0x300 0x430; do
  start_sim --simulator=fw=$fw,latency=2
  (cd "$dir" && "$cli" program-network --apn internet --user site --pass secret --url "wss://cs.example:8443/ocpp/" \
     --ocpp "1.6 JSON" --adapter "socket:$sock" >"$dir/out" 2>&1) || fail "program-network fw=$fw: $(cat "$dir/out")"
  [ "$(cat "$dir/out")" = "Programming complete!" ] || fail "program-network fw=$fw said $(cat "$dir/out")"
  out=$(cd "$dir" && "$cli" read-network --adapter "socket:$sock")
  expected=$(printf '%s\n' "Reading complete!" "[Network]" "Name=" "apnName=internet" "User=site" "Pass=secret" \
               "OCPP=1.6 JSON" "PortModem=80" "URL=wss://cs.example:8443/ocpp/")
  [ "$out" = "$expected" ] || fail "read-network fw=$fw gave $out"
  stop_sim
done

# The Configuration Keys and Connectors pages' Program over the socket: the
# ChargePoint and every box take the settings, the boxes their positions.
start_sim --simulator=fw=0x430,boxes=4,latency=2
out=$("$cli" program-settings --set LightIntensity=65 --set UseBackend=No --adapter "socket:$sock" 2>"$dir/err") \
  || fail "program-settings: $out $(cat "$dir/err")"
[ "$out" = "Programming complete!" ] || fail "program-settings said $out"
"$cli" read-settings --adapter "socket:$sock" | grep -qx 'LightIntensity=65' || fail "read-settings after program-settings"
[ "$("$cli" read-connectors --adapter "socket:$sock" | grep -cx 'LightIntensity=65')" = 5 ] \
  || fail "not every box took the light intensity"
out=$("$cli" program-connectors --move 4:top --adapter "socket:$sock" 2>"$dir/err") \
  || fail "program-connectors: $out $(cat "$dir/err")"
[ "$out" = "Programming complete!" ] || fail "program-connectors said $out"
grid=$("$cli" connectors --adapter "socket:$sock")
[ "$(printf '%s\n' "$grid" | sed -n 3p)" = "$(printf '1\t2024004\t00F0\tL1\tDIG\t16/32A\tyes\tNot Connected\tNot Connected')" ] \
  || fail "connectors after program-connectors gave $grid"
stop_sim
# Through the standard adapter the boxes are not written, and the settings are.
start_sim --simulator=fw=0x130,adapter=standard,boxes=3,latency=2
out=$("$cli" program-settings --set LightIntensity=65 --adapter "socket:$sock" 2>"$dir/err") \
  || fail "program-settings (standard): $out $(cat "$dir/err")"
"$cli" read-settings --adapter "socket:$sock" | grep -qx 'LightIntensity=65' || fail "read-settings (standard)"
stop_sim
# The whitelist over the socket, for each class: read, program (the cards
# come back from the row after the station's last entry on), clear.
for fw in 0x80 0x130 0x430; do
  start_sim --simulator=fw=$fw,latency=2
  "$cli" whitelist read --csv "$dir/a.csv" --adapter "socket:$sock" >/dev/null || fail "whitelist read fw=$fw"
  [ "$(wc -l <"$dir/a.csv")" -gt 30 ] || fail "whitelist read fw=$fw gave $(cat "$dir/a.csv")"
  out=$("$cli" whitelist program "$dir/a.csv" --yes --adapter "socket:$sock" 2>/dev/null) || fail "whitelist program fw=$fw: $out"
  [ "$out" = "Programming complete!" ] || fail "whitelist program fw=$fw said $out"
  "$cli" whitelist read --csv "$dir/b.csv" --adapter "socket:$sock" >/dev/null || fail "whitelist read back fw=$fw"
  [ "$(tail -n +2 "$dir/a.csv" | sort)" = "$(tail -n +2 "$dir/b.csv" | sort)" ] || fail "whitelist fw=$fw read back other cards"
  [ "$(sed -n 2p "$dir/b.csv")" = "$(sed -n 13p "$dir/a.csv")" ] || fail "whitelist fw=$fw not written from row 12"
  out=$("$cli" whitelist clear --yes --adapter "socket:$sock" 2>/dev/null) || fail "whitelist clear fw=$fw: $out"
  [ "$("$cli" whitelist read --adapter "socket:$sock" | wc -l)" -eq 2 ] || fail "whitelist fw=$fw not cleared"
  stop_sim
done

# The whole installation over the socket: read it into a file, change the
# file, program it, and compare the installation with it.
start_sim --simulator=fw=0x430,boxes=4,latency=2
export XDG_DATA_HOME=$dir/data
out=$("$cli" read-all --save "$dir/site.amq" --adapter "socket:$sock" 2>"$dir/err") || fail "read-all: $out $(cat "$dir/err")"
[ "$out" = "Reading complete!" ] || fail "read-all said $out"
sed -i -e 's/^LightIntensity=[0-9]*/LightIntensity=65/' -e 's/^Code=[0-9A-F]*/Code=5678kwastjesopdeluf/' "$dir/site.amq"
[ "$("$cli" check-config "$dir/site.amq")" = legal ] || fail "the edited file was not sealed"
out=$("$cli" compare "$dir/site.amq" --adapter "socket:$sock" 2>"$dir/err") && fail "compare found no difference"
[ "$out" = "$(printf '%s\n' "Reading complete!" "Settings.LightIntensity: station=50 file=65")" ] || fail "compare said $out"
out=$("$cli" program-all "$dir/site.amq" --adapter "socket:$sock" 2>"$dir/err") || fail "program-all: $out $(cat "$dir/err")"
[ "$out" = "Programming complete!" ] || fail "program-all said $out"
"$cli" compare "$dir/site.amq" --adapter "socket:$sock" >/dev/null 2>&1 || fail "the installation differs from what was programmed"
[ "$(ls "$dir/data/kelvane-tool/backups" | wc -l)" = 4 ] || fail "not every read kept its backup"
unset XDG_DATA_HOME
stop_sim

# A silent ChargePoint: the link's message and exit 1.
start_sim --simulator=silent=128
if "$cli" firmware-version --adapter "socket:$sock" 2>"$dir/err"; then fail "a silent station answered"; fi
grep -q "Communication with the charge station failed." "$dir/err" || fail "no failure message"
stop_sim
echo ok
