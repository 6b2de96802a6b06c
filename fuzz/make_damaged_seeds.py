#!/usr/bin/env python3
"""Writes damaged variants of the seed archives for the fuzzer: cut short
(no end record), a comment length running past the end, an end record that
claims more entries or a larger directory, a directory offset that points
elsewhere. Usage: make_damaged_seeds.py SEED_DIR OUT_DIR"""
import os
import struct
import sys


def variants(data):
    end = data.rfind(b"PK\x05\x06")
    yield "cut-half", data[: len(data) // 2]
    yield "cut-end", data[: max(0, end - 1)] if end > 0 else data[:-10]
    if end < 0 or end + 22 > len(data):
        return
    rec = bytearray(data[end:end + 22])
    disk, cd_disk, here, total, size, offset, clen = struct.unpack("<4H2LH", rec[4:22])

    def patched(**kw):
        fields = dict(here=here, total=total, size=size, offset=offset, clen=clen)
        fields.update(kw)
        new = bytearray(rec)
        struct.pack_into("<2H2LH", new, 8, fields["here"] & 0xFFFF, fields["total"] & 0xFFFF,
                         fields["size"] & 0xFFFFFFFF, fields["offset"] & 0xFFFFFFFF, fields["clen"] & 0xFFFF)
        return data[:end] + bytes(new) + data[end + 22:]

    yield "comment-past-end", patched(clen=clen + 40)
    yield "more-entries", patched(here=here + 3, total=total + 3)
    yield "larger-directory", patched(size=size + 500)
    yield "directory-elsewhere", patched(size=size + 7, offset=offset + 7)


def main():
    seeds, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(seeds)):
        path = os.path.join(seeds, name)
        if not name.endswith(".zip") or not os.path.isfile(path) or os.path.getsize(path) > 1 << 20:
            continue
        data = open(path, "rb").read()
        for tag, damaged in variants(data):
            with open(os.path.join(out, f"{tag}--{name}"), "wb") as f:
                f.write(damaged)


if __name__ == "__main__":
    main()
