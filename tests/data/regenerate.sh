#!/usr/bin/env bash
# Rebuilds the golden configuration files from src/ with the independent
# sealer tools/seal.py, then makes the hand-edited variants.
set -euo pipefail
cd "$(dirname "$0")"
S=../../tools/seal.py
python3 $S src/station12.ini station12.amq
cp station12.amq station12-renamed.amq
python3 $S src/station12.ini station12-edited.amq
sed -i 's/HeartBeatInterval=900/HeartBeatInterval=901/' station12-edited.amq
python3 $S src/station12.ini station12-commented.amq
python3 - <<'PY'
p = 'station12-commented.amq'
s = open(p, 'rb').read()
s = s.replace(b'[Network]\r\n', b'; hand-written note before the network\r\n[Network]\r\n', 1)
s = s.replace(b'HeartBeatInterval=900', b'HeartBeatInterval  =  900', 1)
s = s.replace(b'[Kelvane]\r\n', b'[Kelvane]\r\n; model of the unit\r\n', 1)
open(p, 'wb').write(s)
s = open('station12.amq', 'rb').read()
import re
s = s.replace(b'Name=station12.amq', b'Name=magic.amq')
s = re.sub(rb'Code=[0-9A-F]+', b'Code=5678kwastjesopdeluf', s)
s = s.replace(b'HeartBeatInterval=900', b'HeartBeatInterval=1800')
open('magic.amq', 'wb').write(s)
PY
python3 $S src/legacy.ini legacy.amq --legacy
python3 $S src/default.ini default.dat
