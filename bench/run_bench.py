#!/usr/bin/env python3
"""Times quillfern-list against extract-based peers, side by side, in one run.

    run_bench.py CORPUSDIR [--runs N] [--only S,M,W,B] [--bin build/bin] [--baseline OLD/bin]
    run_bench.py CORPUSDIR --only S-tgz,B-7z,B-txz [--tools quillfern-list,bsdtar,7zz-x]

CORPUSDIR is what make_corpora.py wrote. For each corpus every tool runs N
times, the order of the tools turning round from run to run to spread noise:

  quillfern-list  our lister, TEMP on tmpfs
  baseline-list   (with --baseline) an earlier build's lister, timed beside it
  window          the main window offscreen through its real widgets (bench_window)
  infozip         per archive: unzip -qq -o A -d SCRATCH; find SCRATCH -type f; rm -rf SCRATCH
  zipinfo         per archive: zipinfo -1 A (directory only, nothing extracted)
  python          zipfile extractall, os.walk, shutil.rmtree, all in one process
  bsdtar          per archive: bsdtar -xf A -C SCRATCH; find; rm -rf
  7zz-x           (other formats only) per archive: 7zz x -y -oSCRATCH A, find,
                  rm -rf; a .tar.* is unpacked by 7zz x -so A | 7zz x -si -ttar
  floor           C, libzip alone: inflate, write and delete the same files
  floor-zlib      (only when named in --tools) the floor with the compressed
                  bytes read raw in 256 KiB chunks and inflated with zlib itself
  create-only     (W only) create and delete the same files with the same bytes,
                  no zip; its time is the in-process create/delete phase

The zip-only tools (infozip, zipinfo, python, the floors) run on the zip
corpora only. Every scratch folder is on --scratch-root (default /dev/shm). The table gives
median, min and max wall seconds, ratios to the Info-ZIP pipeline and to the
floor (the create-only floor for W) and the peak resident memory of the
command's process tree. Row sets are compared per archive against the files
that zipinfo -1 names (for the other formats, against the first extracting
tool's); the target checks follow the table. Nothing here fails
on a timing: the exit status is 1 only when row sets disagree or a tool fails.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXTRACTORS = ("infozip", "python", "bsdtar", "7zz-x")
# The corpora of other formats and their archives' suffix; the rest are zips.
OTHER_FORMATS = {"S-TGZ": ".tar.gz", "B-7Z": ".7z", "B-TXZ": ".tar.xz"}
CORPUS_NAMES = {"S-TGZ": "S-tgz", "B-7Z": "B-7z", "B-TXZ": "B-txz"}
ZIP_ONLY = ("infozip", "zipinfo", "python", "floor", "floor-zlib", "create-only")

PYTHON_PEER = r"""
import os, shutil, sys, zipfile
scratch, listing = sys.argv[1], sys.argv[2]
out = sys.stdout
cut = len(scratch) + 1
for archive in open(listing).read().splitlines():
    try:
        with zipfile.ZipFile(archive) as z:
            z.extractall(scratch)
    except Exception as e:
        print("python peer: %s: %s" % (archive, e), file=sys.stderr)
    for folder, _, files in os.walk(scratch):
        for name in files:
            out.write(archive + "/" + os.path.join(folder, name)[cut:] + "\n")
    shutil.rmtree(scratch, ignore_errors=True)
"""

INFOZIP_LOOP = r"""
S="$1"; L="$2"
while IFS= read -r a; do
  unzip -qq -o "$a" -d "$S"
  echo "@@ $a"
  find "$S" -type f
  rm -rf "$S"
done < "$L"
"""

BSDTAR_LOOP = r"""
S="$1"; L="$2"
while IFS= read -r a; do
  mkdir -p "$S"
  bsdtar -xf "$a" -C "$S"
  echo "@@ $a"
  find "$S" -type f
  rm -rf "$S"
done < "$L"
"""

SEVENZ_LOOP = r"""
S="$1"; L="$2"
while IFS= read -r a; do
  case "$a" in
    *.tar.*|*.tgz) 7zz x -so "$a" | 7zz x -si -ttar -y -o"$S" >/dev/null ;;
    *) 7zz x -y -o"$S" "$a" >/dev/null ;;
  esac
  echo "@@ $a"
  find "$S" -type f
  rm -rf "$S"
done < "$L"
"""

ZIPINFO_LOOP = r"""
L="$2"
while IFS= read -r a; do
  echo "@@ $a"
  zipinfo -1 "$a"
done < "$L"
"""


def ensure_tools():
    """Installs the peers' packages when missing (root on Debian only)."""
    wanted = {"zip": "zip", "unzip": "unzip", "zipinfo": "unzip", "bsdtar": "libarchive-tools", "7zz": "7zip"}
    missing = sorted({pkg for cmd, pkg in wanted.items() if shutil.which(cmd) is None})
    if missing and os.geteuid() == 0 and shutil.which("apt-get"):
        print("installing %s ..." % " ".join(missing), flush=True)
        subprocess.run(["apt-get", "install", "-y", "-qq"] + missing,
                       stdout=subprocess.DEVNULL, check=False)


def build_c_tool(tools_dir, name, pkg=None):
    """Compiles bench/NAME.c into tools_dir unless it is up to date."""
    src = os.path.join(HERE, name + ".c")
    exe = os.path.join(tools_dir, name)
    if os.path.exists(exe) and os.path.getmtime(exe) >= os.path.getmtime(src):
        return exe
    os.makedirs(tools_dir, exist_ok=True)
    flags = []
    if pkg:
        flags = subprocess.run(["pkg-config", "--cflags", "--libs"] + pkg.split(), capture_output=True,
                               text=True, check=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", exe, src] + flags, check=True)
    return exe


class Tool:
    def __init__(self, name, argv, env=None, phase_time=False, window=False):
        self.name = name
        self.argv = argv          # function(scratch, listing, archives, out) -> argv
        self.env = env or {}
        self.phase_time = phase_time
        self.window = window


def run_once(memrun, tool, scratch_parent, listing, archives, out_path):
    """Runs a tool once; returns (wall or phase seconds, peak RSS MB, extra)."""
    shutil.rmtree(scratch_parent, ignore_errors=True)
    os.makedirs(scratch_parent, mode=0o700)
    scratch = os.path.join(scratch_parent, "tempUnzip")
    env = dict(os.environ)
    env["TEMP"] = scratch_parent
    env["TMPDIR"] = scratch_parent
    env.update(tool.env)
    argv = tool.argv(scratch, listing, archives, out_path)
    err_path = out_path + ".err"
    rss_path = out_path + ".rss"
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        t0 = time.perf_counter()
        rc = subprocess.run([memrun, rss_path] + argv, stdout=out, stderr=err, env=env).returncode
        wall = time.perf_counter() - t0
    with open(err_path, errors="replace") as f:
        err_text = f.read()
    extra = {"rc": rc, "stderr": err_text, "cpu": float("nan")}
    try:
        with open(rss_path) as f:
            kib, user, system = f.read().split()
        peak_mb = int(kib) / 1024.0
        extra["cpu"] = float(user) + float(system)
    except (OSError, ValueError):
        peak_mb = float("nan")
    seconds = wall
    for line in err_text.splitlines():
        if tool.phase_time and line.startswith("phase_seconds="):
            seconds = float(line.split("=", 1)[1])
    if tool.window:
        with open(out_path, errors="replace") as f:
            for word in f.read().split():
                if word.startswith("listing_seconds="):
                    extra["click"] = float(word.split("=", 1)[1])
    leftover = os.path.exists(scratch)
    shutil.rmtree(scratch_parent, ignore_errors=True)
    extra["leftover"] = leftover
    return seconds, peak_mb, extra


def cpu_ticks():
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    idle = fields[3] + fields[4]
    return sum(fields), idle


def wait_for_quiet(max_wait, busy_limit=0.15):
    """Waits until the other processes leave the CPUs nearly idle; returns
    the busy share last seen (other engineers' builds share this machine)."""
    deadline = time.monotonic() + max_wait
    while True:
        t0, i0 = cpu_ticks()
        time.sleep(0.5)
        t1, i1 = cpu_ticks()
        busy = 1.0 - (i1 - i0) / max(1, t1 - t0)
        if busy <= busy_limit or time.monotonic() >= deadline:
            return busy
        time.sleep(1.5)


def rows_by_archive_prefixed(path, archives):
    """Rows "<archive>/<inner>" -> {archive: set(inner)}; the archives lie
    side by side in one folder."""
    known = set(archives)
    sets = {a: set() for a in archives}
    stray = []
    folder = os.path.dirname(archives[0]) + "/" if archives else "/"
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            row = line.rstrip("\n")
            if not row:
                continue
            name, _, inner = row[len(folder):].partition("/") if row.startswith(folder) else ("", "", "")
            arch = folder + name
            if arch in known and inner:
                sets[arch].add(inner)
            else:
                stray.append(row)
    return sets, stray


def rows_by_archive_headed(path, archives, scratch_prefix=None, drop_dirs=False):
    """"@@ <archive>" headers followed by that archive's rows."""
    sets = {a: set() for a in archives}
    stray = []
    current = None
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            row = line.rstrip("\n")
            if row.startswith("@@ "):
                current = row[3:]
                continue
            if not row or current is None:
                continue
            if drop_dirs and row.endswith("/"):
                continue
            if scratch_prefix is not None:
                if not row.startswith(scratch_prefix):
                    stray.append(row)
                    continue
                row = row[len(scratch_prefix):]
            sets.setdefault(current, set()).add(row)
    return sets, stray


def compare(name, got, stray, reference):
    problems = []
    for arch, want in reference.items():
        have = got.get(arch, set())
        if have != want:
            missing = sorted(want - have)
            extra = sorted(have - want)
            problems.append("%s: %s: %d missing %s, %d extra %s" % (
                name, os.path.basename(arch), len(missing), missing[:3], len(extra), extra[:3]))
    if stray:
        problems.append("%s: %d rows belong to no archive, e.g. %s" % (name, len(stray), stray[:2]))
    return problems


def fmt_ratio(a, b):
    return "%.2f" % (a / b) if a and b else "-"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("corpusdir")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", default="S,M,W,B")
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(HERE), "build", "bin"),
                    help="folder holding quillfern-list, libunzip32 and bench_window")
    ap.add_argument("--baseline", default=None,
                    help="folder of an earlier build's quillfern-list, timed beside this one as baseline-list")
    ap.add_argument("--tools", default="quillfern-list,window,infozip,zipinfo,python,bsdtar,7zz-x,floor,create-only",
                    help="subset of tools to run")
    ap.add_argument("--scratch-root", default="/dev/shm", help="parent of every scratch folder")
    ap.add_argument("--disk-root", default=None,
                    help="afterwards, the same measurement again with every scratch folder here (e.g. /tmp on disk)")
    ap.add_argument("--tools-dir", default=None, help="where the floor is compiled (default: BIN/../bench-tools)")
    ap.add_argument("--keep-going", action="store_true", help="skip tools that are not built")
    ap.add_argument("--quiet-wait", type=float, default=30.0,
                    help="before each timed command, wait up to this many seconds for idle CPUs")
    args = ap.parse_args()

    ensure_tools()
    bindir = os.path.abspath(args.bin)
    tools_dir = args.tools_dir or os.path.join(os.path.dirname(bindir), "bench-tools")
    floor = build_c_tool(tools_dir, "floor", "libzip zlib")
    memrun = build_c_tool(tools_dir, "memrun")
    lister = os.path.join(bindir, "quillfern-list")
    window = os.path.join(bindir, "bench_window")
    wanted_tools = [t.strip() for t in args.tools.split(",") if t.strip()]
    baseline = os.path.join(os.path.abspath(args.baseline), "quillfern-list") if args.baseline else None
    if baseline and "baseline-list" not in wanted_tools:
        wanted_tools.insert(1, "baseline-list")

    all_tools = [
        Tool("quillfern-list", lambda s, l, a, o: [lister] + a),
        Tool("baseline-list", lambda s, l, a, o: [baseline] + a),
        Tool("window", lambda s, l, a, o: [window, "--rows", o + ".rows"] + a,
             env={"QT_QPA_PLATFORM": "offscreen"}, window=True),
        Tool("infozip", lambda s, l, a, o: ["bash", "-c", INFOZIP_LOOP, "infozip", s, l]),
        Tool("zipinfo", lambda s, l, a, o: ["bash", "-c", ZIPINFO_LOOP, "zipinfo", s, l]),
        Tool("python", lambda s, l, a, o: [sys.executable, "-c", PYTHON_PEER, s, l]),
        Tool("bsdtar", lambda s, l, a, o: ["bash", "-c", BSDTAR_LOOP, "bsdtar", s, l]),
        Tool("7zz-x", lambda s, l, a, o: ["bash", "-c", SEVENZ_LOOP, "7zz-x", s, l]),
        Tool("floor", lambda s, l, a, o: [floor, s] + a),
        Tool("floor-zlib", lambda s, l, a, o: [floor, "--zlib", s] + a),
        Tool("create-only", lambda s, l, a, o: [floor, "--create-only", s] + a, phase_time=True),
    ]
    missing = []
    for t in all_tools:
        exe = {"quillfern-list": lister, "window": window, "baseline-list": baseline or ""}.get(t.name)
        if exe is not None and not os.access(exe, os.X_OK):
            missing.append(t.name)
    if shutil.which("bsdtar") is None:
        missing.append("bsdtar")
    if shutil.which("7zz") is None:
        missing.append("7zz-x")
    if missing and not args.keep_going and any(m in wanted_tools for m in missing):
        sys.exit("not found: %s (build them, or pass --keep-going)" % ", ".join(missing))
    if missing:
        print("skipped, not available: %s" % ", ".join(missing))

    corpusdir = os.path.abspath(args.corpusdir)
    work = os.path.join(args.scratch_root, "qfbench-%d" % os.getpid())
    os.makedirs(work)
    table = []
    problems = []
    noisy = []
    medians = {}
    wrong_rows = set()  # corpora where quillfern-list's rows disagree: no target verdict
    cpu_medians = {}
    peaks = {}
    try:
        for corpus in [c.strip().upper() for c in args.only.split(",") if c.strip()]:
            suffix = OTHER_FORMATS.get(corpus, ".zip")
            corpus = CORPUS_NAMES.get(corpus, corpus)
            folder = os.path.join(corpusdir, corpus)
            if not os.path.exists(os.path.join(folder, ".complete")):
                print("%s: no corpus in %s (run make_corpora.py), skipped" % (corpus, folder))
                continue
            archives = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(suffix))
            listing = os.path.join(work, "archives-%s.txt" % corpus)
            with open(listing, "w") as f:
                f.write("\n".join(archives) + "\n")
            zips = suffix == ".zip"
            tools = [t for t in all_tools if t.name in wanted_tools and t.name not in missing
                     and (t.name != "create-only" or corpus in ("W", "X"))
                     and (t.name not in ZIP_ONLY or zips) and (t.name != "7zz-x" or not zips)]
            times = {t.name: [] for t in tools}
            cpus = {t.name: [] for t in tools}
            clicks = []
            rss = {t.name: 0.0 for t in tools}
            outputs = {}
            for run in range(args.runs):
                # Turn the order round each run so no tool always follows the same one.
                k = run % len(tools)
                order = tools[k:] + tools[:k]
                if run % 2:
                    order.reverse()
                for t in order:
                    out = os.path.join(work, "out-%s-%s-%d.txt" % (corpus, t.name, run))
                    busy = wait_for_quiet(args.quiet_wait) if args.quiet_wait > 0 else 0.0
                    if busy > 0.15:
                        noisy.append("%s %s run %d" % (corpus, t.name, run))
                    secs, mb, extra = run_once(memrun, t, os.path.join(work, "scratch-" + t.name), listing, archives, out)
                    times[t.name].append(secs)
                    cpus[t.name].append(extra["cpu"])
                    rss[t.name] = max(rss[t.name], mb)
                    if "click" in extra:
                        clicks.append(extra["click"])
                    if extra["rc"] != 0:
                        problems.append("%s %s run %d: exit %d: %s" % (
                            corpus, t.name, run, extra["rc"], extra["stderr"].strip()[-300:]))
                    if extra["leftover"]:
                        problems.append("%s %s run %d: scratch folder left behind" % (corpus, t.name, run))
                    print("  %s %-14s run %d: %7.3f s  cpu %7.3f s  %6.1f MB  (others busy %.0f%%)" % (
                        corpus, t.name, run, secs, extra["cpu"], mb, 100 * busy), flush=True)
                    if run == 0:
                        outputs[t.name] = out
                    else:
                        for p in (out, out + ".rows", out + ".err", out + ".rss"):
                            if os.path.exists(p):
                                os.remove(p)

            # Row sets against what the archives' directories name.
            reference = None
            if "zipinfo" in outputs:
                reference, _ = rows_by_archive_headed(outputs["zipinfo"], archives, drop_dirs=True)
            else:
                # No directory to read: the first extracting peer's files,
                # so a lister that lists nothing is the one found wanting.
                for name in ("bsdtar", "7zz-x"):
                    if name in outputs:
                        reference, _ = rows_by_archive_headed(
                            outputs[name], archives,
                            scratch_prefix=os.path.join(work, "scratch-" + name, "tempUnzip") + "/")
                        break
            for name, out in outputs.items():
                if name == "zipinfo":
                    continue
                if name in ("infozip", "bsdtar", "7zz-x"):
                    got, stray = rows_by_archive_headed(
                        out, archives, scratch_prefix=os.path.join(work, "scratch-" + name, "tempUnzip") + "/")
                elif name == "window":
                    got, stray = rows_by_archive_prefixed(out + ".rows", archives)
                else:
                    got, stray = rows_by_archive_prefixed(out, archives)
                if reference is None:
                    reference = got
                    continue
                found = compare(name, got, stray, reference)
                if found and name == "quillfern-list":
                    wrong_rows.add(corpus)
                problems += ["%s %s" % (corpus, p) for p in found]
            if reference is not None:
                print("%s: %d archives, %d files per the directories" % (
                    corpus, len(archives), sum(len(v) for v in reference.values())))

            base = statistics.median(times["infozip"]) if "infozip" in times else None
            floor_name = "create-only" if corpus in ("W", "X") and "create-only" in times else "floor"
            fl = statistics.median(times[floor_name]) if floor_name in times else None
            for t in tools:
                v = times[t.name]
                med = statistics.median(v)
                medians[(corpus, t.name)] = med
                cpu_medians[(corpus, t.name)] = statistics.median(cpus[t.name])
                peaks[(corpus, t.name)] = rss[t.name]
                table.append((corpus, t.name, med, min(v), max(v), fmt_ratio(med, base), fmt_ratio(med, fl),
                              "%.1f" % rss[t.name], "%.2f" % statistics.median(cpus[t.name])))
                if t.name == "window" and clicks:
                    medians[(corpus, "window-click")] = statistics.median(clicks)
                    table.append((corpus, "  (click only)", statistics.median(clicks), min(clicks), max(clicks),
                                  fmt_ratio(statistics.median(clicks), base),
                                  fmt_ratio(statistics.median(clicks), fl), "-", "-"))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print()
    print("Scratch on %s, %d runs, wall seconds (create-only: its create/delete phase)" % (
        args.scratch_root, args.runs))
    print("| corpus | tool | median | min | max | / infozip | / floor | peak RSS MB | CPU s |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for r in table:
        print("| %s | %s | %.3f | %.3f | %.3f | %s | %s | %s | %s |" % r)
    if noisy:
        print("%d timed commands started while other processes kept the CPUs busy (%s%s)" % (
            len(noisy), ", ".join(noisy[:6]), ", ..." if len(noisy) > 6 else ""))

    print()
    print("Targets (median wall seconds):")
    for c in sorted(wrong_rows):
        print("  none for %s: quillfern-list's rows disagree (see the problems below)" % c)
        for d in (medians, cpu_medians, peaks):
            d.pop((c, "quillfern-list"), None)
    for line in target_checks(medians, peaks):
        print("  " + line)
    print("The same on median CPU seconds (user + system of the whole process tree),")
    print("which shows what the code costs when other load shares the machine")
    print("(for information: the targets are on wall time):")
    for line in target_checks(cpu_medians, {}, unit="CPU s"):
        print("  " + line)
    print()
    if problems:
        print("Problems:")
        for p in problems:
            print("  " + p)
        return 1
    print("Row sets agree; no tool failed.")
    return 0


def target_checks(m, peaks, unit="s"):
    out = []

    def check(label, ok):
        # The targets are on wall time; CPU seconds are shown beside them.
        verdict = ("PASS" if ok else "MISS") if unit == "s" else "cpu"
        out.append("%-4s %s" % (verdict, label))

    # Against the earlier build timed in the same run (--baseline): half the
    # time where decompression dominates, 0.7 where creating files does.
    for c, most in (("S", 0.7), ("M", 0.5), ("W", 0.7), ("B", 0.5)):
        q, old = m.get((c, "quillfern-list")), m.get((c, "baseline-list"))
        if q is not None and old:
            check("%s: quillfern-list / baseline = %.2f <= %.1f" % (c, q / old, most), q / old <= most)
    for c in "SMWB":
        q = m.get((c, "quillfern-list"))
        if q is None:
            continue
        peers = [(p, m[(c, p)]) for p in EXTRACTORS if (c, p) in m]
        if peers:
            fastest = min(peers, key=lambda x: x[1])
            check("%s: fastest extractor (%s %.3f %s) / quillfern-list = %.2f >= 2" % (
                c, fastest[0], fastest[1], unit, fastest[1] / q), fastest[1] / q >= 2)
        if (c, "floor") in m:
            check("%s: quillfern-list / floor = %.2f <= 1.3" % (c, q / m[(c, "floor")]),
                  q / m[(c, "floor")] <= 1.3)
    # The create-only floor's CPU seconds include reading the archive into
    # memory first, so it is compared on its timed phase (wall) only.
    for c in "WX":
        if (c, "quillfern-list") in m and (c, "create-only") in m and unit == "s":
            r = m[(c, "quillfern-list")] / m[(c, "create-only")]
            check("%s: quillfern-list / create-and-delete floor = %.2f <= 1.3" % (c, r), r <= 1.3)
    # The other formats: at least twice as fast as the fastest extractor on
    # many small archives, no slower on a few large ones.
    for c, least in (("S-tgz", 2.0), ("B-7z", 1.0), ("B-txz", 1.0)):
        q = m.get((c, "quillfern-list"))
        peers = [(p, m[(c, p)]) for p in EXTRACTORS if (c, p) in m]
        if q is not None and peers:
            fastest = min(peers, key=lambda x: x[1])
            check("%s: fastest extractor (%s %.3f %s) / quillfern-list = %.2f >= %g" % (
                c, fastest[0], fastest[1], unit, fastest[1] / q, least), fastest[1] / q >= least)
    for c in "SW":
        if (c, "window") in m and (c, "quillfern-list") in m:
            r = m[(c, "window")] / m[(c, "quillfern-list")]
            check("%s: window / quillfern-list = %.2f <= 1.15 (whole process)" % (c, r), r <= 1.15)
    for c, most in (("B", 64), ("Z", 64), ("X", 256)):
        if (c, "quillfern-list") in peaks:
            check("%s: quillfern-list peak RSS %.1f MB < %d" % (c, peaks[(c, "quillfern-list")], most),
                  peaks[(c, "quillfern-list")] < most)
    return out


def main_with_disk():
    rc = main()
    argv = sys.argv[1:]
    if "--disk-root" in " ".join(argv):
        disk = None
        rest = []
        i = 0
        while i < len(argv):
            a = argv[i]
            if a == "--disk-root":
                disk = argv[i + 1]
                i += 2
                continue
            if a.startswith("--disk-root="):
                disk = a.split("=", 1)[1]
            elif a == "--scratch-root":
                i += 2
                continue
            elif not a.startswith("--scratch-root="):
                rest.append(a)
            i += 1
        print("\n== The same with every scratch folder on %s ==" % disk, flush=True)
        rc2 = subprocess.run([sys.executable, os.path.abspath(__file__)] + rest + ["--scratch-root", disk]).returncode
        rc = rc or rc2
    return rc


if __name__ == "__main__":
    sys.exit(main_with_disk())
