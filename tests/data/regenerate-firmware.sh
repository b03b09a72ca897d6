#!/usr/bin/env bash
# Rebuilds the firmware image files of the tests with the independent sealer
# tools/seal_firmware.py.  The image lines are made up here (hex records of
# a counter), so the files are the same on every run.
set -euo pipefail
cd "$(dirname "$0")"
S=../../tools/seal_firmware.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# records FIRST COUNT: COUNT lines of 43 characters, a record of 16 bytes each.
records() {
  python3 - "$1" "$2" <<'PY'
import sys
first, count = int(sys.argv[1]), int(sys.argv[2])
for n in range(first, first + count):
    data = "".join("%02X" % ((n * 7 + k * 13) & 0xFF) for k in range(16))
    line = ":10%04X00%s" % ((n * 16) & 0xFFFF, data)
    check = (-sum(int(line[i:i + 2], 16) for i in range(1, len(line), 2))) & 0xFF
    print(line + "%02X" % check)
PY
}

# An image for ChargePoints of one generation: the ChargePoint's part only.
records 0 200 > "$work/c.txt"
# Generation 256 to 1023: the ChargePoint's part, closed by a ";" line, then
# the ChargeBox part opened by the line that reads CHARGEBOX at positions
# 17-25 and closed by a ";" line.
{
  records 0 40
  echo ";END CHARGEPOINT"
  echo "#PART 00000002  CHARGEBOX 0124"
  records 40 30
  echo ";END CHARGEBOX"
} > "$work/b.txt"
# The same without its ChargeBox part (the header still names a version).
{
  records 0 40
  echo ";END CHARGEPOINT"
} > "$work/b-nocb.txt"
records 0 60 > "$work/small.txt"

# Generation 1024 and above: both parts in one image, exactly 10 000
# characters, so 228 transfer frames of which the last holds 12.
python3 $S fw-c-0431.amq --body "$work/c.txt" --fields 04310124 --pad-to 10000
python3 $S fw-c-0431-lf.amq --body "$work/c.txt" --fields 04310124 --pad-to 10000 --lf
python3 $S fw-c-0431-lower.amq --body "$work/c.txt" --fields 04310124 --pad-to 10000 --lower
python3 $S fw-c-0432-cponly.amq --body "$work/small.txt" --fields 04320000
python3 $S fw-c-cbonly.amq --body "$work/small.txt" --fields 00000125
# Generation 256 to 1023.
python3 $S fw-b-0141.amq --body "$work/b.txt" --fields 01410124
python3 $S fw-b-0141-nocb.amq --body "$work/b-nocb.txt" --fields 01410124
# Below 256: one unit per file, named in the header.
python3 $S chargepoint_v00F1.amq --body "$work/small.txt" --fields 00F1CHARGEPOINT
python3 $S chargebox_v0061.amq --body "$work/small.txt" --fields 0061CHARGEBOX
python3 $S chargeboxG3_v0062.amq --body "$work/small.txt" --fields 0062CHARGEBOX-G3
