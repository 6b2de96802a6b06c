#!/usr/bin/env python3
"""Wall time and peak memory of quillfern-list on archives of deep folder chains.

    deep_chains.py [--shape CHAINSxDEPTH ...] [--scratch-root DIR] BIN_DIR [BIN_DIR ...]

Makes one archive per shape (default: 25x2000 and 300x1000): CHAINS chains of
DEPTH nested one-letter folders, each ending in one file, and a file at every
100th level on the way down. A shape ending in "i" (300x300i) has a file at
every level instead, the entries of all chains interleaved level by level, so
the extraction never finds an entry's folder still open. Each BIN_DIR's quillfern-list (for example an old
build's bin and a new one's) lists each archive once with a private TEMP;
prints the wall time, the processor time (steadier on a busy machine), the
peak resident memory and the rows, side by side.
The scratch folders go below DIR (default: a temporary folder); on a disk
rather than a tmpfs, creating and removing the folders themselves dominates.
The rows of every build must agree: a build that lists fewer files is wrong,
however fast.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
import zipfile


def make_interleaved(path, chains, depth):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for level in range(1, depth + 1):
            for c in range(chains):
                z.writestr("c%03d/" % c + "d/" * (level - 1) + "f%d.txt" % level, b"x")


def make_archive(path, chains, depth):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for c in range(chains):
            top = "c%03d" % c
            parts = [top]
            for level in range(1, depth):
                parts.append("d")
                if level % 100 == 0:
                    z.writestr("/".join(parts) + "/at%d.txt" % level, b"x")
            z.writestr("/".join(parts) + "/bottom.txt", b"bottom")


def run_lister(bindir, archive, scratch):
    env = dict(os.environ, TEMP=scratch, TMPDIR=scratch)
    start = time.monotonic()
    proc = subprocess.Popen([os.path.join(bindir, "quillfern-list"), "--quiet", archive],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    rows = out.count(b"\n")
    cpu = usage.ru_utime + usage.ru_stime
    return wall, cpu, usage.ru_maxrss / 1024.0, rows, os.waitstatus_to_exitcode(status)


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--shape", action="append", default=None,
                        help="CHAINSxDEPTH (repeatable; default 25x2000 and 300x1000)")
    parser.add_argument("--scratch-root", default=None,
                        help="where the listers' scratch folders go (e.g. /dev/shm)")
    parser.add_argument("bindirs", nargs="+")
    args = parser.parse_args()
    shapes = args.shape or ["25x2000", "300x1000"]
    failed = False
    with tempfile.TemporaryDirectory(prefix="qf-deep-") as work:
        print("%-10s %-30s %8s %8s %8s %7s %4s" % ("shape", "build", "wall s", "cpu s", "peak MB", "rows", "exit"))
        for shape in shapes:
            chains, depth = (int(n) for n in shape.rstrip("i").split("x"))
            archive = os.path.join(work, "deep-%s.zip" % shape)
            (make_interleaved if shape.endswith("i") else make_archive)(archive, chains, depth)
            seen = set()
            for bindir in args.bindirs:
                scratch = tempfile.mkdtemp(prefix="qf-deep-", dir=args.scratch_root or work)
                wall, cpu, peak, rows, code = run_lister(bindir, archive, scratch)
                os.rmdir(scratch)
                seen.add(rows)
                print("%-10s %-30s %8.2f %8.2f %8.1f %7d %4d" % (shape, bindir[-30:], wall, cpu, peak, rows, code))
                sys.stdout.flush()
            if len(seen) > 1:
                print("%s: the builds disagree on the rows" % shape, file=sys.stderr)
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
