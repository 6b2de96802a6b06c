#!/usr/bin/env python3
"""The catalogue's costs, measured with the real quillfern-list.

    catalogue_bench.py LISTER WORKDIR [--archives N] [--entries N] [--tenfold] [--find-only]

Makes N archives (100) of N entries (10,000) each: stored, tiny files, 100
folders per archive, written directly with Python's zipfile (a marker skips
it on a rerun). Then times, for the whole process:
  first     every archive listed and recorded into an empty catalogue
  second    the same run again: every archive unchanged, none extracted
  one       one archive touched: only it is listed again
  find      --find over every recorded row, a few patterns (median, least
            and most of 7)
and reports the catalogue's bytes per row. --tenfold then copies the rows
ten times over inside the catalogue (the copies' archives are gone) and
times --find again. --find-only times --find over the catalogue an earlier
run left in WORKDIR, as it is. --versus LISTER2 DB2 times LISTER2 over DB2
(the same rows, as that build records them) in turn with each run, and
gives the ratio of the medians. Not a test: run it niced on a quiet machine.
"""

import argparse
import os
import resource
import sqlite3
import subprocess
import sys
import tempfile
import time
import zipfile

MARKER = ".complete"
WORDS = ["report", "invoice", "photo", "notes", "draft", "budget", "letter", "scan", "backup", "readme"]
EXTS = [".txt", ".pdf", ".jpg", ".doc", ".png", ".csv"]


def make_corpus(folder, archives, entries):
    stamp = os.path.join(folder, MARKER)
    if os.path.exists(stamp) and open(stamp).read() == f"{archives} {entries}":
        return
    os.makedirs(folder, exist_ok=True)
    for a in range(archives):
        path = os.path.join(folder, f"set{a:04d}.zip")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
            for e in range(entries):
                name = (f"year{2000 + e % 20}/folder{e % 100:02d}/"
                        f"{WORDS[e % 10]}_{a:04d}_{e:05d}{EXTS[e % 6]}")
                info = zipfile.ZipInfo(name, (2010, 1, 1, 12, 0, 0))
                z.writestr(info, b"x")
    with open(stamp, "w") as f:
        f.write(f"{archives} {entries}")


def timed(args, env, cpu=None):
    """Wall seconds; with a list `cpu`, the process's user + system seconds
    are appended to it (on a busy machine the wall time also counts the
    other programs' turns)."""
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    r = subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit(f"{args[:4]}... exited {r.returncode}: {r.stderr.decode()[:400]}")
    if cpu is not None:
        now = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu.append(now.ru_utime - used.ru_utime + now.ru_stime - used.ru_stime)
    return took


def count_lines(args, env):
    r = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return r.stdout.count(b"\n")


def catalogue_bytes(db):
    con = sqlite3.connect(db)
    con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    rows = con.execute("SELECT coalesce(sum(row_count), 0) FROM archive").fetchone()[0]
    con.close()
    size = sum(os.path.getsize(db + s) for s in ("", "-wal") if os.path.exists(db + s))
    return size, rows


def tenfold(db):
    con = sqlite3.connect(db)
    top = con.execute("SELECT max(id) FROM entry").fetchone()[0]
    for k in range(1, 10):
        off = k * top
        # The rows' columns as the file's version has them.
        rest = ", ".join(r[1] for r in con.execute("PRAGMA table_info(entry)") if r[1] != "id")
        con.execute(f"INSERT INTO entry(id, {rest}) SELECT id + ?, {rest} FROM entry WHERE id <= ?", (off, top))
        con.execute("INSERT INTO entry_name(rowid, name) SELECT id, name FROM entry "
                    "WHERE id BETWEEN ? AND ?", (off + 1, off + top))
        con.execute("INSERT INTO archive(path, shown, size, mtime_ns, ctime_ns, device, inode, format, "
                    "names_encoding, depth, listed_at, account, first_row, row_count) "
                    "SELECT path || ?, shown || ?, size, mtime_ns, ctime_ns, device, inode, format, "
                    "names_encoding, depth, listed_at, account, first_row + ?, row_count FROM archive "
                    "WHERE first_row <= ?", (f".copy{k}", f".copy{k}", off, top))
        con.commit()
    con.close()


def find_times(lister, db, env, label, versus=None):
    for pattern in ("budget_0042_0", "folder07/scan", "*.csv", "report", "zzz-none", "?eadme_0099_09999.pdf"):
        builds = [(lister, db)] + ([tuple(versus)] if versus else [])
        walls = [[] for _ in builds]
        cpus = [[] for _ in builds]
        # Side by side: the builds take turns, so both see the same load.
        for _ in range(7):
            for k, (program, catalogue) in enumerate(builds):
                walls[k].append(timed([program, "--catalogue", catalogue, "--find", pattern], env, cpus[k]))
        for k, (program, catalogue) in enumerate(builds):
            runs, cpu = sorted(walls[k]), sorted(cpus[k])
            rows = count_lines([program, "--catalogue", catalogue, "--find", pattern], env)
            print(f"--find {pattern!r:26} median {1000 * runs[3]:7.1f} ms  min {1000 * runs[0]:7.1f}  "
                  f"max {1000 * runs[-1]:7.1f}  (processor {1000 * cpu[3]:.0f} ms, {1000 * cpu[0]:.0f}-"
                  f"{1000 * cpu[-1]:.0f})  {rows:,} rows   ({label}{', versus' if k else ''})")
        if versus:
            print(f"{'':34}ratio of medians {sorted(walls[0])[3] / sorted(walls[1])[3]:.2f} "
                  f"(processor {sorted(cpus[0])[3] / max(sorted(cpus[1])[3], 1e-9):.2f})")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("lister")
    p.add_argument("workdir")
    p.add_argument("--archives", type=int, default=100)
    p.add_argument("--entries", type=int, default=10000)
    p.add_argument("--tenfold", action="store_true")
    p.add_argument("--find-only", action="store_true")
    p.add_argument("--versus", nargs=2, metavar=("LISTER2", "DB2"))
    o = p.parse_args()

    if o.find_only:
        db = os.path.join(o.workdir, "bench-catalogue.db")
        size, rows = catalogue_bytes(db)
        print(f"catalogue                {size:,} bytes, {size / rows:.1f} bytes per row")
        find_times(o.lister, db, dict(os.environ, TEMP="/dev/shm"), f"{rows:,} rows", o.versus)
        return
    corpus = os.path.join(o.workdir, f"catalogue-{o.archives}x{o.entries}")
    make_corpus(corpus, o.archives, o.entries)
    zips = sorted(os.path.join(corpus, n) for n in os.listdir(corpus) if n.endswith(".zip"))
    db = os.path.join(o.workdir, "bench-catalogue.db")
    for s in ("", "-wal", "-shm"):
        if os.path.exists(db + s):
            os.remove(db + s)
    scratch = tempfile.mkdtemp(prefix="qf-catbench-", dir="/dev/shm")
    env = dict(os.environ, TEMP=scratch)
    env.pop("DISPLAY", None)
    lister = [o.lister, "--quiet", "--catalogue", db]

    plain = timed([o.lister, "--quiet"] + zips, env)
    first = timed(lister + zips, env)
    second = timed(lister + zips, env)
    os.utime(zips[len(zips) // 2])
    one = timed(lister + zips, env)
    size, rows = catalogue_bytes(db)
    print(f"rows                     {rows:,}")
    print(f"listing, no catalogue    {plain:8.2f} s")
    print(f"first run (recording)    {first:8.2f} s")
    print(f"second run (unchanged)   {second:8.2f} s  ({100 * second / first:.1f} % of the first)")
    print(f"one archive changed      {one:8.2f} s")
    print(f"catalogue                {size:,} bytes, {size / rows:.1f} bytes per row")

    find_times(o.lister, db, env, f"{rows:,} rows")
    if o.tenfold:
        tenfold(db)
        size, rows = catalogue_bytes(db)
        print(f"tenfold catalogue        {size:,} bytes, {size / rows:.1f} bytes per row")
        find_times(o.lister, db, env, f"{rows:,} rows")


if __name__ == "__main__":
    main()
