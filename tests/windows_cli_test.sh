#!/usr/bin/env bash
# kelvane-cli of the Windows build, run as users run it, under Wine:
#   - a round trip on the simulated installation (write, read back, program
#     and read the network record), the installation kept in a state file
#     between runs;
#   - check-config on every golden configuration file;
#   - the files it writes - a sealed configuration file, default.dat, a
#     preset file, the installation's state - byte for byte those of the
#     Linux build for the same content (CR LF, code page 1252), and the
#     same output on standard output.
#
#   windows_cli_test.sh DATA_DIR LINUX_CLI RUNNER... WINDOWS_CLI
#
# RUNNER... runs a Windows program (cmake/wine-run.sh PREFIX); LINUX_CLI is
# kelvane-cli of the native build.
set -uo pipefail
data=$1
linux=$2
shift 2
windows=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/win" "$work/lin"

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*"
}

# Runs the same kelvane-cli command with both builds, each in its own
# folder (WIN and LIN in the arguments stand for it); keeps each one's
# exit status and standard output.
both() {
  local name=$1
  shift
  local args_win=() args_lin=() a
  for a in "$@"; do
    args_win+=("${a//@DIR@/$work/win}")
    args_lin+=("${a//@DIR@/$work/lin}")
  done
  (cd "$work/win" && "${windows[@]}" "${args_win[@]}" >"$work/$name.win.out" 2>"$work/$name.win.err")
  echo $? >"$work/$name.win.status"
  (cd "$work/lin" && "$linux" "${args_lin[@]}" >"$work/$name.lin.out" 2>"$work/$name.lin.err")
  echo $? >"$work/$name.lin.status"
}

# The Windows run of NAME exited with STATUS and printed what the Linux run
# printed, folder names aside.
same_run() {
  local name=$1 status=$2
  local got
  got=$(cat "$work/$name.win.status")
  if [ "$got" != "$status" ]; then
    fail "$name: exit status $got, expected $status; it said: $(cat "$work/$name.win.out" "$work/$name.win.err")"
    return
  fi
  if ! cmp -s <(sed "s|$work/win|DIR|g" "$work/$name.win.out") <(sed "s|$work/lin|DIR|g" "$work/$name.lin.out"); then
    fail "$name: standard output differs from the Linux build's"
    diff <(sed "s|$work/win|DIR|g" "$work/$name.win.out") <(sed "s|$work/lin|DIR|g" "$work/$name.lin.out") | head -20
    return
  fi
  pass
}

# FILE, as written by both builds, is the same bytes.
same_file() {
  local file=$1
  if [ ! -f "$work/win/$file" ]; then
    fail "$file: the Windows build wrote no file"
  elif cmp "$work/win/$file" "$work/lin/$file"; then
    pass
  else
    fail "$file: the Windows build wrote other bytes than the Linux build"
  fi
}

# The Windows run of NAME printed TEXT on standard output.
says() {
  local name=$1 text=$2
  if grep -qF -- "$text" "$work/$name.win.out"; then pass; else fail "$name: no '$text' in: $(cat "$work/$name.win.out")"; fi
}

# -- The round trip on the simulated installation ----------------------------
sim="--simulator=latency=1,state=@DIR@/Anlage Köln.state"
both write write-eeprom 1 0x100 A1B2C3D4 "$sim"
same_run write 0
both readback read-eeprom 1 0x100 4 "$sim"
same_run readback 0
says readback A1B2C3D4
both program program-network --apn m2m.operator.example --url ws://ocpp.company.example/ocpp/ --yes "$sim"
same_run program 0
both network read-network "$sim"
same_run network 0
says network apnName=m2m.operator.example
same_file "Anlage Köln.state"

# -- check-config on the golden files -----------------------------------------
while read -r file status; do
  cp "$data/$file" "$work/win/$file"
  cp "$data/$file" "$work/lin/$file"
  both "check-$file" check-config "@DIR@/$file"
  same_run "check-$file" "$status"
  same_file "$file"
done <<'EOF'
station12.amq 0
station12-commented.amq 0
station12-renamed.amq 1
station12-edited.amq 1
legacy.amq 0
default.dat 0
magic.amq 0
EOF
says check-magic.amq legal

# -- Files sealed by both builds ----------------------------------------------
# magic.amq (above) holds text of code page 1252 (0x80, 0xE9); the same
# content as default.dat, and a preset file whose names need the code page.
sed -e 's/^Name=magic\.amq\r$/Name=default.dat\r/' "$data/magic.amq" >"$work/default.dat"
for d in win lin; do
  cp "$work/default.dat" "$work/$d/default.dat"
  printf '5678kwastjesopdeluf\r\nCaf\xe9 \x80,m2m.example,,0,,0,80,1.6 JSON,ws://cs.example/ocpp/\r\nHarbour,"apn,b",user,1,pass,1,80,1.6 JSON,wss://h.example/\r\n' \
    >"$work/$d/presets.dat"
done
both sealdefault check-config @DIR@/default.dat
same_run sealdefault 0
same_file default.dat
if grep -q kwastjes "$work/win/default.dat"; then fail "default.dat was not sealed"; else pass; fi
both presets presets @DIR@/presets.dat
same_run presets 0
same_file presets.dat
if grep -q kwastjes "$work/win/presets.dat"; then fail "presets.dat was not sealed"; else pass; fi

# A file named beyond ASCII: found by its name, which it claims in code page
# 1252 (the name comes through the command line as Windows hands it over).
named='Köln €.amq'
for d in win lin; do
  sed -e 's/^Name=magic\.amq\r$/Name=K\xf6ln \x80.amq\r/' "$data/magic.amq" >"$work/$d/$named"
done
both named check-config "@DIR@/$named"
same_run named 0
says named legal
same_file "$named"

echo "windows_cli_test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
