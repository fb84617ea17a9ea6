#!/usr/bin/env python3
"""Packs PNG renderings into an Apple icon file: pack_icns.py OUT TYPE=PNG [TYPE=PNG ...]."""
import struct
import sys


def main(out: str, pairs: list[str]) -> None:
    chunks = b""
    for pair in pairs:
        kind, path = pair.split("=", 1)
        if len(kind) != 4:
            raise SystemExit("icon type must be four characters: " + kind)
        with open(path, "rb") as src:
            png = src.read()
        chunks += kind.encode("ascii") + struct.pack(">I", 8 + len(png)) + png
    with open(out, "wb") as dst:
        dst.write(b"icns" + struct.pack(">I", 8 + len(chunks)) + chunks)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
