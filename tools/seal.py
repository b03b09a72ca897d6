#!/usr/bin/env python3
"""Seal a configuration file with its integrity code, written apart from the
tool's own code so that each can check the other.

Usage: seal.py INPUT OUTPUT [--legacy] [--name NAME]

INPUT is INI text (any line endings).  OUTPUT gets the tool's writing form:
Windows-1252, CR LF, each section followed by an empty line, with
[File] Name (the output's file name unless --name), Edit=1 and Code.
"""
import os
import sys


def crc(text: str, poly: int) -> int:
    # Long division of (bits of text) * x^32 by poly, poly taken as it is.
    degree = max(i for i in range(1, 32) if poly >> i & 1)
    bits = []
    for ch in text:
        b = ord(ch) & 0xFF
        bits.extend((b >> (7 - k)) & 1 for k in range(8))
    bits.extend([0] * 32)
    reg = 0
    for bit in bits:
        reg = (reg << 1) | bit
        if reg >> degree & 1:
            reg ^= poly
    return reg


def sumxor(text: str) -> int:
    s = sum(ord(c) for c in text)
    x = 0
    for c in text:
        x ^= ord(c)
    return ((s % 256) * 256 + x) % 65536


def sort_key(text: str):
    def klass(c):
        if c.isdigit():
            return 1
        if c.isalpha():
            return 2
        return 0
    return [(klass(c), c) for c in text.lower()]


def parse(data: str):
    sections = {}
    order = []
    current = None
    for raw in data.replace("\r\n", "\n").replace("\r", "\n").split("\n"):
        line = raw.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("[") and line.endswith("]"):
            name = line[1:-1].strip()
            if name.lower() in (n.lower() for n in order):
                current = None
            else:
                order.append(name)
                sections[name] = []
                current = name
            continue
        if current is None:
            continue
        if "=" in line:
            k, v = line.split("=", 1)
            line = k.rstrip(" ") + "=" + v.lstrip(" ")
        sections[current].append(line)
    return order, sections


def code_of(order, sections, legacy):
    out = ""
    for name in sorted(order, key=sort_key):
        lines = list(sections[name])
        if name.lower() == "file" or (legacy and name.lower() == "configurationfile"):
            for i, l in enumerate(lines):
                if l.split("=", 1)[0].lower() == "code":
                    del lines[i]
                    break
        text = "".join(l + "\r\n" for l in sorted(lines, key=sort_key))
        out += "%04X" % (crc(text, 0x8005) & 0xFFFF)
    return out + "%04X" % sumxor(out)


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    legacy = "--legacy" in argv
    name = None
    if "--name" in argv:
        name = argv[argv.index("--name") + 1]
        args.remove(name)
    src, dst = args
    with open(src, "rb") as f:
        order, sections = parse(f.read().decode("cp1252"))
    if legacy:
        code = code_of(order, sections, True)
        sections["ConfigurationFile"] = [l for l in sections["ConfigurationFile"]
                                         if l.split("=", 1)[0].lower() != "code"] + ["Code=" + code]
    else:
        fname = name or os.path.basename(dst)
        if "File" not in sections:
            order.append("File")
            sections["File"] = []
        sections["File"] = [l for l in sections["File"]
                            if l.split("=", 1)[0].lower() not in ("name", "edit", "code")]
        sections["File"] += ["Name=" + fname, "Edit=1"]
        sections["File"].append("Code=" + code_of(order, sections, False))
    text = "".join("[%s]\r\n" % n + "".join(l + "\r\n" for l in sections[n]) + "\r\n" for n in order)
    with open(dst, "wb") as f:
        f.write(text.encode("cp1252"))


if __name__ == "__main__":
    main(sys.argv)
