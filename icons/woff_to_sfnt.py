#!/usr/bin/env python3
"""Unpacks a WOFF 1.0 font into the plain TrueType/OpenType file it wraps (the renderer reads only the latter)."""
import struct
import sys
import zlib


def woff_to_sfnt(data: bytes) -> bytes:
    signature, flavor, _length, num_tables = struct.unpack(">IIIH", data[:14])
    if signature != 0x774F4646:
        raise ValueError("not a WOFF 1.0 file")
    tables = []
    for i in range(num_tables):
        tag, offset, comp_len, orig_len, checksum = struct.unpack(">4sIIII", data[44 + 20 * i:64 + 20 * i])
        raw = data[offset:offset + comp_len]
        body = zlib.decompress(raw) if comp_len < orig_len else raw
        if len(body) != orig_len:
            raise ValueError("table %r has the wrong length" % tag)
        tables.append((tag, checksum, body))
    entry_selector = max(n for n in range(16) if (1 << n) <= num_tables)
    search_range = (1 << entry_selector) * 16
    out = bytearray(struct.pack(">IHHHH", flavor, num_tables, search_range, entry_selector,
                                num_tables * 16 - search_range))
    offset = 12 + 16 * num_tables
    directory, bodies = bytearray(), bytearray()
    for tag, checksum, body in sorted(tables):
        directory += struct.pack(">4sIII", tag, checksum, offset + len(bodies), len(body))
        bodies += body + b"\0" * (-len(body) % 4)
    return bytes(out + directory + bodies)


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as src:
        sfnt = woff_to_sfnt(src.read())
    with open(sys.argv[2], "wb") as dst:
        dst.write(sfnt)
