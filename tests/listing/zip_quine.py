"""A zip file whose one entry, once inflated, is the zip file itself.

The entry's deflate stream is a program of two instructions:
  L(n) a stored block: prints the n bytes that follow it (5-byte header);
  R(n) prints again the last n bytes printed: a fixed-Huffman block of
       copies at distance n, padded so that every repeat has one size.
With P the local header and S the central directory and end record, the
program prints P, then its own bytes, then S. Each literal prints the
instructions that come next (or their payloads), each repeat prints again
what the literal before it printed, so that the printing catches up with
the program exactly where it ends. The CRC-32 in P and S must be that of
the whole file, which holds it: the CRC is affine in its own bits, so the
fixed point is found by solving 32 linear equations over GF(2).
"""
import io
import struct
import zipfile
import zlib

LIT = 5  # bytes of a literal's header

# Fixed-Huffman length codes: (code, first length, extra bits).
_LENGTHS = [(257 + i, 3 + i, 0) for i in range(8)] + [
    (265, 11, 1), (266, 13, 1), (267, 15, 1), (268, 17, 1), (269, 19, 2), (270, 23, 2), (271, 27, 2),
    (272, 31, 2), (273, 35, 3), (274, 43, 3), (275, 51, 3), (276, 59, 3), (277, 67, 4), (278, 83, 4),
    (279, 99, 4), (280, 115, 4), (281, 131, 5), (282, 163, 5), (283, 195, 5), (284, 227, 5), (285, 258, 0)]


class Bits:
    def __init__(self):
        self.out, self.acc, self.count = bytearray(), 0, 0

    def put(self, value, width):  # least significant bit first
        self.acc |= value << self.count
        self.count += width
        while self.count >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.count -= 8

    def huffman(self, code, width):  # Huffman codes go most significant bit first
        self.put(int(format(code, '0%db' % width)[::-1], 2), width)

    def align(self):
        if self.count:
            self.put(0, 8 - self.count)


def _symbol(bits, sym):
    if sym < 280:
        bits.huffman(sym - 256, 7)
    else:
        bits.huffman(0xC0 + sym - 280, 8)


def _distance_code(d):
    for code in range(30):
        extra = max(0, code // 2 - 1)
        first = (1 << (extra + 1)) + 1 + (code % 2) * (1 << extra) if code >= 2 else code + 1
        if first <= d < first + (1 << extra):
            return code, extra, d - first
    raise ValueError(d)


def literal(n, final=False):
    return struct.pack('<BHH', 1 if final else 0, n, n ^ 0xFFFF)


def repeat(n, size, final=False):
    """R(n) in exactly `size` bytes: copies of at most 258 bytes at distance
    n, then empty fixed blocks (10 bits each) until the empty stored block
    that ends it falls on the size asked."""
    dcode, dextra, dvalue = _distance_code(n)
    splits = [[n]] + [[a, n - a] for a in range(3, n - 2)] \
        + [[a, b, n - a - b] for a in range(3, 259) for b in range(3, n - a - 2)]
    for lengths in splits:
        if max(lengths) > 258:
            continue
        for empties in range(40):
            bits = Bits()
            bits.put(0b010, 3)  # not final, fixed Huffman
            for length in lengths:
                code, first, extra = max(c for c in _LENGTHS if c[1] <= length)
                _symbol(bits, code)
                bits.put(length - first, extra)
                bits.huffman(dcode, 5)
                bits.put(dvalue, dextra)
            _symbol(bits, 256)
            for _ in range(empties):
                bits.put(0b010, 3)
                _symbol(bits, 256)
            bits.put(1 if final else 0, 3)  # stored, empty
            bits.align()
            block = bytes(bits.out) + literal(0, final)[1:]
            if len(block) == size:
                return block
            if len(block) > size:
                break
    return None


def _program(p, s, rep):
    """The deflate stream printing p, itself, then s; None when a repeat
    cannot be made `rep` bytes long."""
    z = literal(0)
    middle = 2 * rep + 2 * LIT  # what each literal and repeat of the middle prints
    t2, r, last = repeat(len(p) + LIT, rep), repeat(middle, rep), repeat(rep + len(s), rep, final=True)
    if not (t2 and r and last):
        return None
    t1, t3, t4 = literal(len(p) + LIT), literal(rep), literal(LIT)
    t5, t7, t14 = literal(middle), literal(middle), literal(rep + len(s))
    pad5 = [z] * ((rep - LIT) // LIT)  # empty literals that make the first part print `middle`
    pad9 = [z] * ((rep + LIT) // LIT)
    return b''.join([
        t1, p, t1, t2,                          # P and this literal, then again
        t3, t2, *pad5, t4, t3,                  # a literal for the repeat, one for that literal
        t5, t2, *pad5, t4, t3, t5, r,           # all printed since, then again
        t7, r, t7, r, t7, r,                    # a literal and a repeat that print each other
        t7, r, *pad9, t14, r, *pad9,            # the way out to S
        t14, last, s, last])                    # the last repeat and S, then again


def zip_quine(name, mtime=(0x5A21, 0x8C00)):
    def pieces(crc, stream_size):
        size = 30 + len(name) + stream_size + 46 + len(name) + 22
        local = struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 8, mtime[1], mtime[0], crc, stream_size, size,
                            len(name), 0) + name
        central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 8, mtime[1], mtime[0], crc,
                              stream_size, size, len(name), 0, 0, 0, 0, 0, 0) + name
        end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 1, 1, len(central), len(local) + stream_size, 0)
        return local, central + end

    rep = next(rep for rep in range(10, 60, LIT) if _program(*pieces(0, 0), rep))
    stream_size = len(_program(*pieces(0, 0), rep))

    def file_with(crc):
        p, s = pieces(crc, stream_size)
        return p + _program(p, s, rep) + s

    base = zlib.crc32(file_with(0))
    # crc(file(c)) = base ^ M c with M linear: solve (M + I) c = base.
    columns = [zlib.crc32(file_with(1 << i)) ^ base ^ (1 << i) for i in range(32)]
    rows = [(sum(((columns[j] >> i) & 1) << j for j in range(32)), (base >> i) & 1) for i in range(32)]
    crc = _solve(rows)
    data = file_with(crc)
    assert zipfile.ZipFile(io.BytesIO(data)).read(name.decode()) == data  # its CRC-32 checked too
    return data


def _solve(rows):
    rows = list(rows)
    for bit in range(32):
        pivot = next(i for i in range(bit, 32) if rows[i][0] >> bit & 1)
        rows[bit], rows[pivot] = rows[pivot], rows[bit]
        for i in range(32):
            if i != bit and rows[i][0] >> bit & 1:
                rows[i] = (rows[i][0] ^ rows[bit][0], rows[i][1] ^ rows[bit][1])
    return sum(rows[bit][1] << bit for bit in range(32))
