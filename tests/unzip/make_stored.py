#!/usr/bin/env python3
"""Writes a rar (2.9), a rar5 and an lha archive byte by byte, every file
stored: a folder, a file in it, a file with a UTF-8 name (not lha: its
names have no stated encoding), an empty file, and last bad.txt, whose
stored bytes differ from those its CRC was taken over.

    make_stored.py FOLDER    writes FOLDER/a.rar, a5.rar and a.lzh
"""
import struct
import sys
import zlib

FILES = [("dir/", None), ("dir/hello.txt", b"hello\n"), ("dir/\u00fcn\u00ef.txt", b"utf8\n"),
         ("empty.txt", b""), ("bad.txt", b"checked\n")]
DOS_TIME = (45 << 25) | (6 << 21) | (15 << 16) | (12 << 11)  # 2025-06-15 12:00
UNIX_TIME = 1750000000


def stored(name, data):
    """The bytes stored for a file: bad.txt's first byte flipped."""
    return bytes([data[0] ^ 0x20]) + data[1:] if name == "bad.txt" else data


def rar4():
    def block(kind, flags, body, data=b""):
        head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
        return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head + data

    out = b"Rar!\x1a\x07\x00" + block(0x73, 0, b"\0" * 6)
    for name, data in FILES:
        folder = data is None
        data = b"" if folder else data
        raw = name.rstrip("/").encode()
        flags = 0x8000 | (0xE0 if folder else 0) | (0 if raw.isascii() else 0x200)  # long block, folder, UTF-8
        mode = 0o40755 if folder else 0o100644
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 3, zlib.crc32(data), DOS_TIME, 29, 0x30,
                           len(raw), mode) + raw
        out += block(0x74, flags, body, stored(name, data))
    return out + block(0x7B, 0x4000, b"")


def vint(n):
    out = b""
    while True:
        out += bytes([(n & 0x7F) | (0x80 if n > 0x7F else 0)])
        n >>= 7
        if not n:
            return out


def rar5():
    def block(kind, flags, fields, data=None):
        head = vint(kind) + vint(flags | (2 if data is not None else 0))
        head += (vint(len(data)) if data is not None else b"") + fields
        sized = vint(len(head)) + head
        return struct.pack("<I", zlib.crc32(sized)) + sized + (data or b"")

    out = b"Rar!\x1a\x07\x01\x00" + block(1, 0, vint(0))
    for name, data in FILES:
        folder = data is None
        raw = name.rstrip("/").encode()
        fields = vint(0x01 | 0x02 if folder else 0x02 | 0x04) + vint(0 if folder else len(data))
        fields += vint(0o40755 if folder else 0o100644) + struct.pack("<I", UNIX_TIME)
        if not folder:
            fields += struct.pack("<I", zlib.crc32(data))
        fields += vint(0) + vint(1) + vint(len(raw)) + raw  # stored, 128 KiB window; Unix
        out += block(2, 0, fields, b"" if folder else stored(name, data))  # libarchive wants a size even here
    return out + block(5, 0, vint(0))


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def lha():
    out = b""
    for name, data in FILES:
        if not name.isascii():
            continue
        folder = data is None
        data = b"" if folder else data
        raw = name.encode()
        body = (b"-lhd-" if folder else b"-lh0-") + struct.pack("<IIIBBB", len(data), len(data), DOS_TIME,
                                                                 0x20, 0, len(raw)) + raw
        body += struct.pack("<H", crc16(data))
        out += bytes([len(body), sum(body) & 0xFF]) + body + stored(name, data)
    return out + b"\0"


if __name__ == "__main__":
    folder = sys.argv[1]
    for file, make in (("a.rar", rar4), ("a5.rar", rar5), ("a.lzh", lha)):
        with open(f"{folder}/{file}", "wb") as f:
            f.write(make())
