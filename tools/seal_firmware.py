#!/usr/bin/env python3
"""Seal a firmware image file: put the header line with its check values in
front of a body of image lines.  Written apart from the tool's own code, so
that each can check the other.

Usage: seal_firmware.py OUTPUT --body FILE --fields TEXT
                        [--lf] [--lower] [--pad-to N]

FILE holds the image lines (any line ends).  TEXT is what the header holds
from position 21 on: the ChargePoint version and the ChargeBox version as
4 hex digits each ("04310124"), or, in files for ChargePoints below 256,
one version followed by CHARGEPOINT or CHARGEBOX ("00F1CHARGEPOINT").

The header (positions from 1):
  1-4    sum/xor check of the header from position 5 to its end
  5-12   polynomial remainder (0x04C11DB7) of the body
  13-20  length of the body in characters
  21-    TEXT
The body is the file text, every line followed by CR LF, from character 13
on: the header's length field and TEXT, its CR LF, and every further line
with its CR LF.

--lf writes LF line ends (the values are still those of the CR LF text);
--lower writes the check digits in lower case; --pad-to N lengthens the
last line with "0" until the CR LF text is exactly N characters long.
"""
import argparse
import re
import sys


def crc(text: str, poly: int) -> int:
    # Long division of (bits of text) * x^32 by poly, poly taken as it is.
    degree = max(i for i in range(1, 32) if poly >> i & 1)
    reg = 0
    for ch in text:
        b = ord(ch) & 0xFF
        for k in range(7, -1, -1):
            reg = (reg << 1) | ((b >> k) & 1)
            if reg >> degree & 1:
                reg ^= poly
    for _ in range(32):
        reg <<= 1
        if reg >> degree & 1:
            reg ^= poly
    return reg


def sumxor(text: str) -> int:
    s = sum(ord(c) for c in text)
    x = 0
    for c in text:
        x ^= ord(c)
    return ((s % 256) * 256 + x) % 65536


def seal(lines, fields, pad_to=None, lower=False):
    """The image's lines, header first, as the tool reads them.  lower: the
    check digits in lower case (the header's own check covers those of the
    image check as they are written)."""
    lines = list(lines)
    # The header holds the length of a body that includes the header itself
    # from position 13 on; its own length is fixed (8 digits + fields).
    def text_length():
        return 20 + len(fields) + 2 + sum(len(l) + 2 for l in lines)

    if pad_to is not None:
        missing = pad_to - text_length()
        if missing < 0 or not lines:
            sys.exit("seal_firmware: --pad-to %d is shorter than the image" % pad_to)
        lines[-1] += "0" * missing
    tail = "".join(l + "\r\n" for l in lines)
    body_length = 8 + len(fields) + 2 + len(tail)
    head13 = "%08X" % body_length + fields
    body = head13 + "\r\n" + tail
    digits = (lambda t: t.lower()) if lower else (lambda t: t)
    check = digits("%08X" % crc(body, 0x04C11DB7))
    header = digits("%04X" % sumxor(check + head13)) + check + head13
    return [header] + lines


def main():
    p = argparse.ArgumentParser()
    p.add_argument("output")
    p.add_argument("--body", required=True)
    p.add_argument("--fields", required=True)
    p.add_argument("--lf", action="store_true")
    p.add_argument("--lower", action="store_true")
    p.add_argument("--pad-to", type=int)
    a = p.parse_args()
    with open(a.body, "rb") as f:
        text = f.read().decode("latin-1")
    # A line ends at CR, LF or CR LF, as the tool reads it.
    lines = re.split(r"\r\n|\r|\n", text)
    if lines and lines[-1] == "":
        lines.pop()
    sealed = seal(lines, a.fields, a.pad_to, a.lower)
    end = "\n" if a.lf else "\r\n"
    with open(a.output, "wb") as f:
        f.write("".join(l + end for l in sealed).encode("latin-1"))


if __name__ == "__main__":
    main()
