#!/usr/bin/env python3
"""Builds the archives within archives the nested listing tests read.

usage: make_nested.py OUTDIR [COPIES]
"""
import io
import os
import random
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile
import zlib

from zip_quine import zip_quine


def zip_bytes(files, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', method) as z:
        for name, data in files:
            z.writestr(name, data)
    return out.getvalue()


def jar():
    return zip_bytes([('META-INF/MANIFEST.MF', b'Manifest-Version: 1.0\n'),
                      ('com/example/App.class', b'\xca\xfe\xba\xbe' * 64)])


def damaged_jar():
    # Stored, so that one flipped byte of the data fails only its CRC.
    data = bytearray(zip_bytes([('com/example/Bad.class', b'\xca\xfe\xba\xbe' * 64),
                                ('com/example/Good.class', b'good' * 16)], zipfile.ZIP_STORED))
    at = data.index(b'\xca\xfe\xba\xbe')
    data[at + 10] ^= 0xFF
    return bytes(data)


def overlapping_zip():
    # A second central record for the same local entry: two names, one data.
    data = zip_bytes([('a.txt', b'A' * 4096)])
    end = data.rindex(b'PK\x05\x06')
    count, cd_size, cd_offset = struct.unpack('<HII', data[end + 10:end + 20])
    record = data[cd_offset:cd_offset + cd_size]
    twin = record.replace(b'a.txt', b'b.txt')
    body = data[:cd_offset] + record + twin
    eocd = data[end:end + 8] + struct.pack('<HHII', 2, 2, 2 * cd_size, cd_offset) + data[end + 20:]
    return body + eocd


def zeros_entry(size):
    """A zip holding one file of `size` zeros, its deflate stream made of
    one compressed block repeated (so building it costs no deflating)."""
    chunk = 1 << 20
    assert size % chunk == 0
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = z.compress(bytes(chunk)) + z.flush(zlib.Z_FULL_FLUSH)
    again = z.compress(bytes(chunk)) + z.flush(zlib.Z_FULL_FLUSH)
    tail = z.flush(zlib.Z_FINISH)
    stream = first + again * (size // chunk - 1) + tail
    crc = 0
    block = bytes(64 << 20)
    for _ in range(size // len(block)):
        crc = zlib.crc32(block, crc)
    for _ in range((size % len(block)) // chunk):
        crc = zlib.crc32(bytes(chunk), crc)
    name = b'zeros.bin'
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                        len(name), 20) + name + struct.pack('<HHQQ', 1, 16, size, len(stream))
    central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF,
                          0xFFFFFFFF, len(name), 20, 0, 0, 0, 0, 0) + name \
        + struct.pack('<HHQQ', 1, 16, size, len(stream))
    cd_offset = len(local) + len(stream)
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), cd_offset, 0)
    return local + stream + central + end


def bomb(copies, levels, size):
    level = zeros_entry(size)
    for depth in range(levels):
        level = zip_bytes([('%d.zip' % i, level) for i in range(copies)])
    return level


def add_file(tar, name, data):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mtime = 1700000000
    tar.addfile(info, io.BytesIO(data))


def main():
    out = sys.argv[1]
    copies = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    os.makedirs(out, exist_ok=True)

    def put(name, data):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)

    war = zip_bytes([('WEB-INF/web.xml', b'<web-app/>\n'), ('WEB-INF/lib/app.jar', jar()),
                     ('WEB-INF/lib/bad.jar', damaged_jar())])
    put('outer.zip', zip_bytes([('readme.txt', b'read me\n'), ('deploy/site.war', war)]))

    inner = zip_bytes([('docs/a.txt', b'a' * 100)])
    tgz = io.BytesIO()
    with tarfile.open(fileobj=tgz, mode='w:gz') as t:
        info = tarfile.TarInfo('src/inner.zip')
        info.size = len(inner)
        info.mtime = 1700000000
        t.addfile(info, io.BytesIO(inner))
    put('release.zip', zip_bytes([('release/src.tar.gz', tgz.getvalue())]))

    docx = zip_bytes([('[Content_Types].xml', b'<Types/>'), ('word/document.xml', b'<w:document/>')])
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, 'report.docx'), 'wb') as f:
            f.write(docx)
        seven = os.path.join(out, 'backup.7z')
        if os.path.exists(seven):
            os.remove(seven)
        subprocess.run(['7zz', 'a', '-bso0', '-bsp0', seven, 'report.docx'], cwd=tmp, check=True)
        with open(os.path.join(tmp, 'plain.txt'), 'wb') as f:
            f.write(b'secret text\n')
        locked = os.path.join(tmp, 'locked.zip')
        subprocess.run(['7zz', 'a', '-bso0', '-bsp0', '-tzip', '-psecret', locked, 'plain.txt'],
                       cwd=tmp, check=True)
        with open(locked, 'rb') as f:
            put('encrypted.zip', zip_bytes([('notes.txt', b'open\n'), ('vault/locked.zip', f.read())]))

    # Enough small entries to be read ahead, an archive among them.
    texts = [('f%03d.txt' % i, b'text %d\n' % i * 20) for i in range(300)]
    put('many.zip', zip_bytes(texts[:150] + [('lib/app.jar', jar())] + texts[150:]))
    put('quine.zip', zip_quine(b'quine.zip'))
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, 'docs'))
        for name, data in (('readme.txt', b'on the disc\n'), ('docs/b.txt', b'b' * 100)):
            with open(os.path.join(tmp, name), 'wb') as f:
                f.write(data)
        image = os.path.join(tmp, 'image.iso')
        subprocess.run(['bsdtar', '--format=iso9660', '-cf', image, 'readme.txt', 'docs'], cwd=tmp, check=True)
        with open(image, 'rb') as f:
            put('disc.zip', zip_bytes([('disc/image.iso', f.read())]))
    # Large enough to be read along by a worker: what it hands over must
    # still show the zip and the tar after the incompressible file.
    inner_tar = io.BytesIO()
    with tarfile.open(fileobj=inner_tar, mode='w', format=tarfile.USTAR_FORMAT) as t:
        add_file(t, 'src/c.txt', b'c' * 10)
    along = io.BytesIO()
    with tarfile.open(fileobj=along, mode='w:gz') as t:
        add_file(t, 'noise.bin', random.Random(7).randbytes(320 * 1024))
        add_file(t, 'lib/inner.zip', inner)
        add_file(t, 'lib/inner.tar', inner_tar.getvalue())
    put('along.tar.gz', along.getvalue())
    # An entry named into the folder an inner archive's files go to, before
    # the inner archive and after it: either way no row may pass for one of
    # the inner archive's.
    put('taken-before.zip', zip_bytes([('x.jar!/note.txt', b'outer\n'), ('x.jar', jar())]))
    put('taken-after.zip', zip_bytes([('x.jar', jar()), ('x.jar!/note.txt', b'outer\n')]))
    taken_after = io.BytesIO()
    with tarfile.open(fileobj=taken_after, mode='w', format=tarfile.USTAR_FORMAT) as t:
        add_file(t, 'x.jar', jar())
        add_file(t, 'x.jar!/note.txt', b'outer\n')
    put('taken-after.tar', taken_after.getvalue())
    # Copies inside an inner zip, stored: a jar three times (the last with
    # one byte of its data flipped under the first's CRC) and a text twice.
    # A copy is taken for the first only when its bytes are the same.
    one_jar = jar()
    repeated = bytearray(zip_bytes([('a.jar', one_jar), ('b.jar', one_jar), ('c.jar', one_jar),
                                    ('d.txt', b'same\n' * 10), ('e.txt', b'same\n' * 10)], zipfile.ZIP_STORED))
    third = repeated.index(one_jar, repeated.index(one_jar, repeated.index(one_jar) + 1) + 1)
    repeated[third + len(one_jar) // 2] ^= 0xFF
    put('copies.zip', zip_bytes([('lib/copies.zip', bytes(repeated))]))
    put('overlap.zip', zip_bytes([('ok.txt', b'fine\n'), ('inner/bomb.zip', overlapping_zip())]))
    # Five levels of `copies` zips down to a file of zeros larger than the
    # byte budget for archives within archives (1 GiB).
    put('bomb42.zip', bomb(copies, 5, 1088 << 20))


if __name__ == '__main__':
    main()
