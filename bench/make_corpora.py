#!/usr/bin/env python3
"""Builds the benchmark corpora with Info-ZIP zip (and GNU tar, gzip, xz and
7zz for the other formats), the same bytes every time.

    make_corpora.py OUTDIR [--only S,M,W,B] [--scale F] [--stage DIR]

S  1,000 archives, 12 files of 1-8 KB in 3 folders (3/4 text, 1/4 random)
M  40 archives, 400 files each (half text, half random), sizes log-uniform
   from 1 KB to 1 MB, in a 4-level tree
W  one archive of 100,000 files of 100 bytes in 1,000 folders
B  3 archives, each one 300 MB text file and one 30 MB random file
X  (only when named) one archive of 1,000,000 entries of 10 bytes in 10,000
   folders, stored, written directly with Python's zipfile
Z  (only when named) one archive holding one 20 GB entry of zeros (deflated,
   zip64), written directly with Python's zipfile
S-tgz  (only when named) S's 1,000 trees as .tar.gz (GNU tar, gzip -6 -n)
B-7z   (only when named) 3 solid .7z (7zz -mx=5), each 40 text files of
       1.5 MB and 4 random ones of 1.5 MB (66 MB) in 4 folders
B-txz  (only when named) the same 3 trees as .tar.xz (xz -6, one thread)

--scale F shrinks a quick run: S and M get F times the archives, W F times
the files per folder, B F times the file sizes (M keeps its file sizes);
S-tgz as S, B-7z and B-txz F times the file sizes.

Content comes from random.Random with fixed seeds (one per archive, so the
worker count does not matter), every file and folder gets a fixed mtime, and
zip is fed a sorted name list (folders included) instead of -r, so the entry order does not depend on the
file system. Files are staged on tmpfs and removed once zipped. A finished
corpus leaves a marker; a rerun with the same parameters skips it.
"""

import argparse
import json
import math
import os
import random
import shutil
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor

FIXED_MTIME = 1262347200  # 2010-01-01 12:00 UTC, even seconds for DOS time
MARKER = ".complete"
KB = 1024
MB = 1024 * 1024


def make_vocabulary(seed=7, count=3000):
    rng = random.Random(seed)
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    weights = [12, 9, 8, 8, 7, 7, 6, 6, 6, 4, 4, 3, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1]
    words = set()
    while len(words) < count:
        n = rng.choice((2, 3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 11))
        words.add("".join(rng.choices(letters, weights, k=n)))
    return sorted(words)


VOCAB = make_vocabulary()


def make_line_pool(seed=11, count=8192):
    rng = random.Random(seed)
    pool = []
    for _ in range(count):
        words = rng.choices(VOCAB, k=rng.randint(5, 15))
        line = " ".join(words)
        pool.append(line[0].upper() + line[1:] + ".\n")
    return pool


LINE_POOL = make_line_pool()
AVG_LINE = sum(len(l) for l in LINE_POOL) / len(LINE_POOL)


def text_bytes(rng, size):
    """Word-based, compressible text of exactly `size` bytes."""
    parts = []
    have = 0
    while have < size:
        k = max(16, int((size - have) / AVG_LINE) + 16)
        chunk = "".join(rng.choices(LINE_POOL, k=k))
        parts.append(chunk)
        have += len(chunk)
    return "".join(parts).encode("ascii")[:size]


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, 0o644)


def zip_tree(root, out_zip):
    """zip -q -X of everything below root, names in sorted order."""
    names = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        prefix = "" if rel == "." else rel + "/"
        names += [prefix + n + "/" for n in dirnames] + [prefix + n for n in filenames]
    for n in names:
        os.utime(os.path.join(root, n), (FIXED_MTIME, FIXED_MTIME))
    # Explicit sorted names (folders with their trailing slash) instead of
    # letting zip recurse, so the entry order does not follow readdir.
    names.sort()
    tmp = out_zip + ".part"
    if os.path.exists(tmp):
        os.remove(tmp)
    subprocess.run(["zip", "-q", "-X", tmp, "-@"], cwd=root,
                   input=("\n".join(names) + "\n").encode(), check=True)
    os.replace(tmp, out_zip)


def tar_tree(root, out_path, compressor):
    """GNU tar of everything below root (sorted names, fixed times and
    owners, no "./" prefix) piped through `compressor` (an argv)."""
    names = sorted(os.listdir(root))
    for dirpath, dirnames, filenames in os.walk(root):
        for n in dirnames + filenames:
            os.utime(os.path.join(dirpath, n), (FIXED_MTIME, FIXED_MTIME))
    tmp = out_path + ".part"
    with open(tmp, "wb") as out:
        tar = subprocess.Popen(["tar", "--sort=name", "--mtime=@%d" % FIXED_MTIME, "--owner=0", "--group=0",
                                "--numeric-owner", "--format=gnu", "-cf", "-", "--"] + names,
                               cwd=root, stdout=subprocess.PIPE)
        comp = subprocess.run(compressor, stdin=tar.stdout, stdout=out)
        tar.stdout.close()
        if tar.wait() != 0 or comp.returncode != 0:
            raise RuntimeError("tar | %s failed for %s" % (compressor[0], out_path))
    os.replace(tmp, out_path)


def sevenz_tree(root, out_path):
    """7zz a solid .7z of everything below root (LZMA2, level 5, names
    sorted by 7zz itself, fixed times)."""
    for dirpath, dirnames, filenames in os.walk(root):
        for n in dirnames + filenames:
            os.utime(os.path.join(dirpath, n), (FIXED_MTIME, FIXED_MTIME))
    tmp = out_path + ".part.7z"
    if os.path.exists(tmp):
        os.remove(tmp)
    subprocess.run(["7zz", "a", "-bd", "-bso0", "-bsp0", "-t7z", "-mx=5", "-ms=on", "-mmt=2", tmp] +
                   sorted(os.listdir(root)), cwd=root, check=True)
    os.replace(tmp, out_path)


def fill_s_tree(index, root):
    """S's tree for archive `index`: 12 files of 1-8 KB in 3 folders."""
    rng = random.Random(1000003 + index)
    shutil.rmtree(root, ignore_errors=True)
    folders = ["docs", "src", "data"]
    for fi, folder in enumerate(folders):
        os.makedirs(os.path.join(root, folder), mode=0o755)
        for j in range(4):
            size = rng.randint(1 * KB, 8 * KB)
            if rng.random() < 0.25:
                write_file(os.path.join(root, folder, "blob%d_%d.bin" % (fi, j)), rng.randbytes(size))
            else:
                write_file(os.path.join(root, folder, "note%d_%d.txt" % (fi, j)), text_bytes(rng, size))


def build_s(job):
    index, out_zip, stage = job
    root = os.path.join(stage, "s%05d" % index)
    fill_s_tree(index, root)
    zip_tree(root, out_zip)
    shutil.rmtree(root)
    return out_zip


def build_s_tgz(job):
    index, out_path, stage = job
    root = os.path.join(stage, "t%05d" % index)
    fill_s_tree(index, root)
    tar_tree(root, out_path, ["gzip", "-6", "-n"])
    shutil.rmtree(root)
    return out_path


def fill_b_tree(index, scale, root):
    """A tree of a large archive of another format: 40 text files and 4
    random ones of 1.5 MB each (times scale) in 4 folders."""
    rng = random.Random(5000003 + index)
    shutil.rmtree(root, ignore_errors=True)
    size = max(KB, int(1.5 * MB * scale))
    for f in range(4):
        folder = os.path.join(root, "part%d" % f)
        os.makedirs(folder, mode=0o755)
        for j in range(10):
            write_file(os.path.join(folder, "text%02d.txt" % j), text_bytes(rng, size))
        write_file(os.path.join(folder, "noise.bin"), rng.randbytes(size))


def build_b_7z(job):
    index, scale, out_path, stage = job
    root = os.path.join(stage, "b7z%d" % index)
    fill_b_tree(index, scale, root)
    sevenz_tree(root, out_path)
    shutil.rmtree(root)
    return out_path


def build_b_txz(job):
    index, scale, out_path, stage = job
    root = os.path.join(stage, "btxz%d" % index)
    fill_b_tree(index, scale, root)
    tar_tree(root, out_path, ["xz", "-6", "-T1"])
    shutil.rmtree(root)
    return out_path


def m_tree_folders():
    """A 4-level tree: the root, 3 folders, 9 below them, 27 below those."""
    folders = [""]
    level = [""]
    for depth in range(3):
        nxt = []
        for parent in level:
            for k in range(3):
                nxt.append((parent + "/" if parent else "") + "lvl%d_%d" % (depth + 1, k))
        folders += nxt
        level = nxt
    return folders


def build_m(job):
    index, out_zip, stage = job
    rng = random.Random(2000003 + index)
    root = os.path.join(stage, "m%03d" % index)
    shutil.rmtree(root, ignore_errors=True)
    folders = m_tree_folders()
    for f in folders:
        os.makedirs(os.path.join(root, f), mode=0o755, exist_ok=True)
    lo, hi = math.log(1 * KB), math.log(1 * MB)
    for j in range(400):
        folder = rng.choice(folders)
        size = int(math.exp(rng.uniform(lo, hi)))
        if j % 2:
            name, data = "r%03d.dat" % j, rng.randbytes(size)
        else:
            name, data = "t%03d.txt" % j, text_bytes(rng, size)
        write_file(os.path.join(root, folder, name), data)
    zip_tree(root, out_zip)
    shutil.rmtree(root)
    return out_zip


def build_w(job):
    files_per_folder, out_zip, stage = job
    rng = random.Random(3000003)
    root = os.path.join(stage, "w")
    shutil.rmtree(root, ignore_errors=True)
    for d in range(1000):
        folder = os.path.join(root, "d%03d" % d)
        os.makedirs(folder, mode=0o755)
        for j in range(files_per_folder):
            write_file(os.path.join(folder, "f%03d.txt" % j), text_bytes(rng, 100))
    zip_tree(root, out_zip)
    shutil.rmtree(root)
    return out_zip


def build_b(job):
    index, scale, out_zip, stage = job
    rng = random.Random(4000003 + index)
    root = os.path.join(stage, "b%d" % index)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root, mode=0o755)
    write_file(os.path.join(root, "big.txt"), text_bytes(rng, int(300 * MB * scale)))
    write_file(os.path.join(root, "noise.bin"), rng.randbytes(int(30 * MB * scale)))
    zip_tree(root, out_zip)
    shutil.rmtree(root)
    return out_zip


def build_x(out_zip, entries):
    import zipfile
    folders = max(1, entries // 100)
    with zipfile.ZipFile(out_zip, "w", zipfile.ZIP_STORED, allowZip64=True) as z:
        for i in range(entries):
            info = zipfile.ZipInfo("d%05d/f%07d.txt" % (i % folders, i), date_time=(2010, 1, 1, 12, 0, 0))
            z.writestr(info, b"%09d\n" % i)


def build_z(out_zip, size):
    import zipfile
    info = zipfile.ZipInfo("zeros.bin", date_time=(2010, 1, 1, 12, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    block = bytes(16 * MB)
    with zipfile.ZipFile(out_zip, "w", allowZip64=True) as z:
        with z.open(info, "w", force_zip64=True) as f:
            left = size
            while left > 0:
                n = min(left, len(block))
                f.write(block[:n])
                left -= n


def run_jobs(func, jobs, workers):
    if workers <= 1 or len(jobs) <= 1:
        for j in jobs:
            func(j)
        return
    with ProcessPoolExecutor(max_workers=workers) as pool:
        for _ in pool.map(func, jobs, chunksize=max(1, len(jobs) // (workers * 8))):
            pass


def generate(corpus, outdir, scale, stage, workers):
    folder = os.path.join(outdir, corpus)
    marker = os.path.join(folder, MARKER)
    params = {"corpus": corpus, "scale": scale, "version": 1}
    if os.path.exists(marker):
        try:
            with open(marker) as f:
                if json.load(f) == params:
                    print("%s: already generated, skipped" % corpus)
                    return
        except (OSError, ValueError):
            pass
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.makedirs(stage, exist_ok=True)
    print("%s: generating ..." % corpus, flush=True)
    if corpus == "S":
        n = max(1, round(1000 * scale))
        run_jobs(build_s, [(i, os.path.join(folder, "s%05d.zip" % i), stage) for i in range(n)], workers)
    elif corpus == "M":
        n = max(1, round(40 * scale))
        run_jobs(build_m, [(i, os.path.join(folder, "m%03d.zip" % i), stage) for i in range(n)], workers)
    elif corpus == "W":
        build_w((max(1, round(100 * scale)), os.path.join(folder, "w.zip"), stage))
    elif corpus == "B":
        run_jobs(build_b, [(i, scale, os.path.join(folder, "b%d.zip" % i), stage) for i in range(3)],
                 min(workers, 2))
    elif corpus == "X":
        build_x(os.path.join(folder, "x.zip"), max(100, round(1000000 * scale)))
    elif corpus == "Z":
        build_z(os.path.join(folder, "z.zip"), max(MB, round(20 * 1024 * MB * scale)))
    elif corpus == "S-tgz":
        n = max(1, round(1000 * scale))
        run_jobs(build_s_tgz, [(i, os.path.join(folder, "t%05d.tar.gz" % i), stage) for i in range(n)], workers)
    elif corpus == "B-7z":
        run_jobs(build_b_7z, [(i, scale, os.path.join(folder, "b%d.7z" % i), stage) for i in range(3)], 1)
    elif corpus == "B-txz":
        run_jobs(build_b_txz, [(i, scale, os.path.join(folder, "b%d.tar.xz" % i), stage) for i in range(3)],
                 min(workers, 2))
    with open(marker, "w") as f:
        json.dump(params, f)
    total = sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder) if n != MARKER)
    print("%s: done, %.1f MB of archives" % (corpus, total / MB), flush=True)


# Each corpus and the programs that make it (with their Debian packages).
CORPORA = {
    "S": [("zip", "zip")], "M": [("zip", "zip")], "W": [("zip", "zip")], "B": [("zip", "zip")],
    "X": [], "Z": [],
    "S-tgz": [("tar", "tar"), ("gzip", "gzip")],
    "B-7z": [("7zz", "7zip")],
    "B-txz": [("tar", "tar"), ("xz", "xz-utils")],
}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("outdir")
    ap.add_argument("--only", default="S,M,W,B",
                    help="comma-separated subset of S,M,W,B,X,Z,S-tgz,B-7z,B-txz (any case)")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--stage", default="/dev/shm/qf-corpus-stage",
                    help="where files are written before zipping (tmpfs is fastest)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = ap.parse_args()
    os.umask(0o022)
    known = {c.upper(): c for c in CORPORA}
    wanted = []
    for c in (c.strip() for c in args.only.split(",") if c.strip()):
        if c.upper() not in known:
            sys.exit("unknown corpus %r" % c)
        wanted.append(known[c.upper()])
    for c in wanted:
        for tool, package in CORPORA[c]:
            if shutil.which(tool) is None:
                sys.exit("%s is needed for %s: apt-get install %s" % (tool, c, package))
    outdir = os.path.abspath(args.outdir)
    for c in wanted:
        generate(c, outdir, args.scale, os.path.join(args.stage, c), args.jobs)
    shutil.rmtree(args.stage, ignore_errors=True)


if __name__ == "__main__":
    main()
